// A manifest read back: its records, each a digest in hexadecimal, two
// spaces and a path, as one run of omnisum prints them, or as coreutils'
// checksum programs write them.
#ifndef OMNISUM_SHARD_MANIFEST_RECORDS_H_
#define OMNISUM_SHARD_MANIFEST_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "digest/digest.h"

namespace omnisum {

// Why a manifest cannot be used: the first bad line (counted from 1) and
// what is wrong with it.
struct ManifestProblem {
  std::uint64_t line = 0;  // 0: none.
  std::string why;
};

// One record: its digest's hex digits and the path it names, as the tree's
// walk would name the file (escapes undone, a leading "./" dropped). Both
// stay valid until the next record is read.
struct Record {
  std::string_view digest;
  std::string_view path;
  std::uint64_t line = 0;  // Its first line.
};

// Reads a manifest's records one at a time, in the manifest's order, from
// all its bytes in memory (`text`) or from the regular file open as `fd`,
// read in pieces from its start. A line is a record when it starts with the
// digest's width of hex digits (either case), a space, a space or `*`, and
// at least one byte of path; or the same after a backslash, its path then
// written with "\\", "\n" and "\r" for a backslash, line feed and carriage
// return; or a digest, the two bytes and nothing more when the line after it
// is no record of this width. Every other line continues the path of the
// record before it, across the line feed, as a name holding a line feed
// prints; only a first line must be a record.
struct RecordReader {
  // What is read.
  std::string_view text;  // When fd < 0.
  int fd = -1;
  std::uint64_t size = 0;  // The file's size, when the reading started.
  std::size_t width = 0;   // Hex digits a digest.
  std::string algorithm;
  // Where the reading is.
  std::string held;           // fd: the file's bytes from `held_at` on.
  std::uint64_t held_at = 0;  // fd: where `held` starts in the file.
  bool read_all = false;      // fd: the file yielded no more.
  std::size_t next = 0;       // The next record's first line, in the bytes at hand.
  std::uint64_t next_line = 1;
  std::string path;  // A record's path where it is no piece of the bytes.
  // What was read.
  std::uint64_t count = 0;  // Records.
  bool in_order = true;     // Each path came after the one before it.
  std::string previous;     // While in order, the last record's path and line.
  std::uint64_t previous_line = 0;
  ManifestProblem problem;  // The first bad line, or a path twice in a row.
  Error error = kNoError;   // fd: why a read failed.
  std::string changed;      // fd: "", or how the file's size changed ("shrank", "grew").
};

// Starts `reader` over `text`, or over the file open as `fd` of `size`
// bytes when fd >= 0, for `algorithm`'s digests (one of HashNames).
void StartReading(std::string_view text, int fd, std::uint64_t size, AlgorithmName algorithm,
                  RecordReader* reader);

// Yields true with the next record in `record`. Yields false at the end, or
// at the first line that makes the manifest unusable (in reader->problem: a
// first line that is no record, a path that the record before it has too, a
// last line without a line feed), a failed read (reader->error) or a file
// whose size is not what it was at the start (reader->changed).
bool ReadRecord(RecordReader* reader, Record* record);

// Checks that the first line of `text`, of which only a start may have come
// so far, can begin a manifest of `algorithm`; yields its problem, or none
// while it can, and sets `*decided` unless more bytes could still make it
// unusable. A first line that is a record at another algorithm's width is
// named so.
ManifestProblem FirstLineProblem(AlgorithmName algorithm, std::string_view text, bool* decided);

// Where a record lies in a manifest held in memory. The path lies in the
// text, or in the manifest's `unescaped` when `in_unescaped`.
struct ManifestRecord {
  std::uint64_t digest_at = 0;
  std::uint64_t path_at = 0;
  std::uint32_t path_size = 0;
  bool in_unescaped = false;
};

// A manifest held in memory, for one that is not in path order or that
// cannot be read twice (standard input, a pipe).
struct Manifest {
  std::string text;
  std::string algorithm;
  bool in_order = true;
  // Out of order: the records, sorted by path.
  std::vector<ManifestRecord> sorted;
  std::string unescaped;  // The paths that are no piece of the text.
};

// Reads all that `fd` holds into `manifest->text`, stopping as soon as its
// first line cannot begin a manifest of `algorithm` (FirstLineProblem, in
// `problem`). Yields the cause of a failed read; EFBIG past a bound far
// above any manifest's size.
Error ReadManifestText(int fd, AlgorithmName algorithm, Manifest* manifest,
                       ManifestProblem* problem);

// Checks that `manifest->text` holds records of `algorithm`'s digests, and
// sorts them apart when they are out of path order. Yields the first line
// that makes the manifest unusable: those ReadRecord names, or a path that
// an earlier line has already.
ManifestProblem ParseManifest(AlgorithmName algorithm, Manifest* manifest);

// A usable manifest's records in path order: read again from its bytes (a
// manifest in order, in memory or in a file), or from the sorted index.
struct SortedRecords {
  const Manifest* manifest = nullptr;  // Out of order: its index, from `at`.
  std::size_t at = 0;
  RecordReader reader;  // Else this, over the bytes.
};

// Starts `records` over `manifest`, which ParseManifest found usable.
void StartSorted(const Manifest& manifest, SortedRecords* records);

// Starts `records` over the regular file open as `fd` of `size` bytes,
// whose records a reader found in order.
void StartSortedFile(int fd, std::uint64_t size, AlgorithmName algorithm, SortedRecords* records);

// Yields true with the next record in path order; false after the last, or
// where the file read again is no longer what it was (records->reader says
// why).
bool NextSorted(SortedRecords* records, Record* record);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_RECORDS_H_
