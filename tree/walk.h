// The walk of a tree: every regular file under a folder, in the order that
// one run of omnisum prints their lines.
#ifndef OMNISUM_TREE_WALK_H_
#define OMNISUM_TREE_WALK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tree/folder_listing.h"
#include "tree/tree_options.h"

namespace omnisum {

// One regular file that the walk found: the folder that holds it and that
// folder's listing, the file's place in it, that folder's path relative to
// the root with a final '/' ("" for the root itself), its name, and its
// size where sizes were asked for (else 0). With
// options.past_unreadable_folders, also a folder it could not open or list:
// its name then ends in '/' and `unreadable` holds the cause. With
// options.yield_left_out, also a file or folder (its name ending in '/')
// that -x leaves out: `left_out` set, and nothing below it entered.
struct FoundFile {
  const std::shared_ptr<FolderHandle>& folder;
  const std::shared_ptr<const FolderListing>& listing;
  std::uint32_t entry;  // The name's index in listing->sorted.
  std::string_view prefix;
  std::string_view name;
  std::uint64_t size;
  Error unreadable = kNoError;
  bool left_out = false;
};

// Why a walk stopped: the path of the folder (relative to the root, "." for
// the root) it could not open or list, and the cause.
struct WalkFailure {
  std::string path;
  Error error = kNoError;
};

// Calls `take` for every regular file under the folder open as `root_fd`,
// in unsigned byte order of the paths relative to it, and yields kNoError in
// `error`. Each folder is listed by ListFolder (tree/folder_listing.h) as
// `options` says, and its folders visited depth first where they sort;
// links are not followed. Asks each file for its size only when
// `options.with_sizes`. What `options.one_file_system` and
// `options.exclusions` leave out is neither yielded nor entered, by the walk
// or a lister (what -x leaves out is yielded, as left out, with
// `options.yield_left_out`). A folder gone since its folder was listed, or no longer a
// folder, is passed over; any other that cannot be opened or listed whole
// ends the walk with its failure when the walk reaches it, whoever listed it
// (unless options.past_unreadable_folders, for a folder below the root); so
// does `take` yielding false (the failure then names no path). The order and
// the failures are the same whatever `options.listers` says: the listers
// hold at most four folders each, and no more than the descriptor limit
// leaves room for beside `options.jobs_beside` digest threads. Throws
// std::bad_alloc when memory runs out.
WalkFailure WalkTree(int root_fd, const WalkOptions& options,
                     const std::function<bool(const FoundFile&)>& take);

}  // namespace omnisum

#endif  // OMNISUM_TREE_WALK_H_
