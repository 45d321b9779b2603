// A manifest read back: its records, each a digest in hexadecimal, two
// spaces and a path, as one run of omnisum prints them.
#ifndef OMNISUM_SHARD_MANIFEST_RECORDS_H_
#define OMNISUM_SHARD_MANIFEST_RECORDS_H_

#include <cstdint>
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

// A file's bytes that MapFile (base/sys_io.h) mapped, unmapped when it goes.
struct MappedText {
  const char* data = nullptr;
  std::size_t size = 0;
  MappedText() = default;
  MappedText(const MappedText&) = delete;
  MappedText& operator=(const MappedText&) = delete;
  ~MappedText();
};

struct Manifest {
  std::string_view text;  // The manifest's bytes, in `mapped` or `read`.
  MappedText mapped;
  std::string read;
  std::size_t width = 0;  // Hex digits a digest.
  // The records where the text has them out of path order, sorted; else
  // empty, and the text is read again in order.
  std::vector<ManifestRecord> sorted;
  std::size_t usable_size = 0;  // The text's bytes that hold records.
};

// Why a manifest cannot be used: the first bad line (counted from 1) and
// what is wrong with it.
struct ManifestProblem {
  std::uint64_t line = 0;  // 0: none.
  std::string why;
};

// Reads all that `fd` holds into `manifest`'s text: a regular file mapped,
// anything else read. Yields the cause of a failed read; EFBIG past a bound
// far above any manifest's size.
Error ReadManifestText(int fd, Manifest* manifest);

// Checks that `manifest->text` holds records of `algorithm`'s digests, and
// sorts them apart when they are out of path order. A line is a record when
// it starts with the digest's width of hex digits (either case), two spaces
// and at least one byte of path. A line that could not be taken for a record
// at any algorithm's width continues the path of the record before it,
// across the line feed, as a name holding a line feed prints. Yields the
// first line that makes the manifest unusable: a first line that is no
// record, a record at another algorithm's width, a path that an earlier line
// has already, or a last line without a line feed (a manifest cut short).
ManifestProblem ParseManifest(AlgorithmName algorithm, Manifest* manifest);

// Where NextRecord is: the next line to read, or the next sorted record.
struct RecordCursor {
  std::size_t at = 0;
};

// Yields the next record of a manifest that ParseManifest found usable, in
// path order, into `record`; false after the last.
bool NextRecord(const Manifest& manifest, RecordCursor* cursor, ManifestRecord* record);

// The path of `record`.
std::string_view RecordPath(const Manifest& manifest, const ManifestRecord& record);

// The digest of `record` as hex digits.
std::string_view RecordDigest(const Manifest& manifest, const ManifestRecord& record);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_RECORDS_H_
