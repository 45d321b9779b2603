// A tree's digests held against a manifest's records: what differs, path by
// path, and the report's lines that say it.
#ifndef OMNISUM_SHARD_MANIFEST_CHECK_H_
#define OMNISUM_SHARD_MANIFEST_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shard/manifest_records.h"
#include "tree/tree_digest.h"

namespace omnisum {

// How a path of the tree or of the manifest differs.
enum class Difference {
  kChanged,     // In both, with another digest.
  kMissing,     // In the manifest only (or no longer a regular file when opened).
  kNew,         // In the tree only.
  kUnreadable,  // In the tree, but it could not be opened or read.
};

// Calls `report` with each path of the tree's files and of `manifest`'s
// records that differs, in unsigned byte order of the paths; matching
// files make no call. The files come one at a time, in path order, as the
// tree engine hands them over: StartComparison, CompareFile for each, then
// FinishComparison. The manifest must stay while the comparison goes.
using DifferenceReport = std::function<void(Difference, std::string_view path)>;

struct ManifestComparison {
  const Manifest* manifest = nullptr;
  RecordCursor cursor;
  ManifestRecord record;
  bool more = false;
  std::string path;
};

void StartComparison(const Manifest& manifest, ManifestComparison* comparison);

// `file.digest_size` must be half of the manifest's width.
void CompareFile(const DigestedFile& file, const DifferenceReport& report,
                 ManifestComparison* comparison);

// Reports the records after the tree's last file.
void FinishComparison(const DifferenceReport& report, ManifestComparison* comparison);

// Appends the report's line for `path`: the kind's word ("changed",
// "missing", "new" or "unreadable"), ": " and the path, then a line feed. A
// path holding a line feed is written with "\\" for each backslash and "\n"
// for each line feed, and its line starts with a backslash.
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
