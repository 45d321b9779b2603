// A tree's digests held against a manifest's records: what differs, path by
// path, and the report's lines that say it.
#ifndef OMNISUM_SHARD_MANIFEST_CHECK_H_
#define OMNISUM_SHARD_MANIFEST_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shard/manifest_records.h"
#include "tree/read_file.h"
#include "tree/tree_digest.h"

namespace omnisum {

// How a path of the tree or of the manifest differs.
enum class Difference {
  kChanged,     // In both, with another digest.
  kMissing,     // In the manifest only (or no longer a regular file when opened).
  kNew,         // In the tree only.
  kUnreadable,  // In the tree, but it could not be opened or read.
};

using DifferenceReport = std::function<void(Difference, std::string_view path)>;

// The merge of two streams in unsigned byte order of their paths: the
// tree's files, taken one at a time, and a manifest's records.
struct ManifestMerge {
  SortedRecords* records = nullptr;
  bool listed_only = false;  // Files the manifest does not name are not reported.
  DifferenceReport report;
  Record record;
  bool more = false;  // `record` is the next one not yet merged.
  std::string path;   // The file being taken.
};

// Starts `merge` over `records`, reporting through `report`.
void StartMerge(SortedRecords* records, bool listed_only, DifferenceReport report,
                ManifestMerge* merge);

// Takes the tree's next file in path order: its path, and its digest's bytes
// (half the records' width of them) or the cause that it has none. Reports the records before it as
// missing, and the file when it differs from its record.
void TakeFile(ManifestMerge* merge, std::string_view path, const unsigned char* digest,
              Error error);

// Takes a folder of the tree that could not be opened or listed, in its
// place in path order: `path` ends in '/'. Reports the records before it as
// missing and the folder as unreadable; its own records are neither.
void TakeUnreadableFolder(ManifestMerge* merge, std::string_view path);

// Takes a path of the tree that -x left out, in its place in path order: a
// file's, or a folder's ending in '/'. Reports the records before it as
// missing; its own record, or a folder's records below it, are passed over,
// and nothing is reported for it.
void TakeLeftOut(ManifestMerge* merge, std::string_view path);

// Reports the records after the tree's last file as missing.
void FinishMerge(ManifestMerge* merge);

// Takes the tree engine's next file, unreadable folder (file.folder) or path
// left out (file.left_out), as TakeFile, TakeUnreadableFolder or TakeLeftOut
// does. `file.digest_size` must be half of the records' width.
void TakeDigested(ManifestMerge* merge, const DigestedFile& file);

// Appends the report's line for `path`: the kind's word ("changed",
// "missing", "new" or "unreadable"), ": " and the path, then a line feed. A
// path holding a byte that a terminal acts on (a control byte below 0x20,
// DEL, or a C1 control's UTF-8 form) is written with "\\" for each
// backslash, "\n", "\r" and "\t" for a line feed, carriage return and tab,
// and "\xHH" for each other such byte, and its line starts with a backslash.
void AppendReportLine(Difference kind, std::string_view path, std::string* out);

// The counts of each kind, as the summary line gives them.
struct DifferenceCounts {
  std::uint64_t changed = 0;
  std::uint64_t missing = 0;
  std::uint64_t added = 0;
  std::uint64_t unreadable = 0;
};

// The summary's text for `counts`, without a line feed: "1 changed, 0
// missing, 2 new, 0 unreadable".
std::string SummaryText(const DifferenceCounts& counts);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_CHECK_H_
