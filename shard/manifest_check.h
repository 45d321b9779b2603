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

// Calls `report` with each path of `tree` and of `manifest` that differs, in
// unsigned byte order of the paths; matching files make no call.
// `tree.digest_size` must be half of `manifest.width`.
void CompareWithManifest(const TreeDigest& tree, const Manifest& manifest,
                         const std::function<void(Difference, std::string_view path)>& report);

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
