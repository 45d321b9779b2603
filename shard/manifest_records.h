// A manifest read back: its records, each a digest in hexadecimal, two
// spaces and a path, as one run of omnisum prints them.
#ifndef OMNISUM_SHARD_MANIFEST_RECORDS_H_
#define OMNISUM_SHARD_MANIFEST_RECORDS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "digest/digest.h"

namespace omnisum {

// Where a record lies in the manifest's text: its line's first byte, and the
// length of its path, which starts after the digest and the two spaces and
// may span lines.
struct ManifestRecord {
  std::uint64_t start = 0;
  std::uint64_t path_size = 0;
};

// Memory that MapMemory (base/sys_io.h) mapped, unmapped when it goes: each
// page is there from the start, which spares a fault a page.
struct MappedBuffer {
  char* data = nullptr;
  std::size_t size = 0;
  MappedBuffer() = default;
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;
  ~MappedBuffer();
};

struct Manifest {
  std::string_view text;  // The manifest's bytes, in `mapped` or `read`.
  MappedBuffer mapped;
  std::string read;
  std::size_t width = 0;              // Hex digits a digest.
  MappedBuffer record_memory;         // Holds `records`.
  std::span<ManifestRecord> records;  // Sorted by path, each path once.
};

// Why a manifest cannot be used: the first bad line (counted from 1) and
// what is wrong with it.
struct ManifestProblem {
  std::uint64_t line = 0;  // 0: none.
  std::string why;
};

// Reads all that `fd` holds into `manifest`'s text. Yields the cause of a
// failed read; EFBIG past a bound far above any manifest's size.
Error ReadManifestText(int fd, Manifest* manifest);

// Finds the records of `algorithm`'s digests in `manifest->text` and keeps
// them sorted in `manifest->records`. A line is a record when it starts with
// the digest's width of hex digits (either case), two spaces and at least
// one byte of path. A line that could not be taken for a record at any
// algorithm's width continues the path of the record before it, across the
// line feed, as a name holding a line feed prints. Yields the first line
// that makes the manifest unusable: a first line that is no record, a record
// at another algorithm's width, a path that an earlier line has already, or
// a last line without a line feed (a manifest cut short).
ManifestProblem ParseManifest(AlgorithmName algorithm, Manifest* manifest);

// The path of `record`.
std::string_view RecordPath(const Manifest& manifest, const ManifestRecord& record);

// The digest of `record` as hex digits.
std::string_view RecordDigest(const Manifest& manifest, const ManifestRecord& record);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_RECORDS_H_
