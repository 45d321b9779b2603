// The walk of a tree: every regular file under a folder, in the order that
// one run of omnisum prints their lines.
#ifndef OMNISUM_SHARD_WALK_H_
#define OMNISUM_SHARD_WALK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shard/exclusion.h"

namespace omnisum {

// An open folder of the tree, closed when the last holder lets it go.
struct FolderHandle {
  int fd = -1;
  FolderHandle() = default;
  explicit FolderHandle(int descriptor) : fd(descriptor) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();
};

// One regular file that the walk found: the folder that holds it, that
// folder's path relative to the root with a final '/' ("" for the root
// itself), its name, and its size where sizes were asked for (else 0).
struct FoundFile {
  const std::shared_ptr<FolderHandle>& folder;
  std::string_view prefix;
  std::string_view name;
  std::uint64_t size;
};

// Why a walk stopped: the path of the folder (relative to the root, "." for
// the root) it could not open or list, and the cause.
struct WalkFailure {
  std::string path;
  Error error = kNoError;
};

// A file that the walk passes over wherever it meets it, by its device and
// file number: the run's own new output file.
struct PassedOver {
  bool any = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// What the walk leaves out besides: with `one_file_system`, every folder on
// another device than the root's; every file and folder that `exclusions`
// match, by its path from the root.
struct LeftOut {
  bool one_file_system = false;
  std::vector<ExcludePattern> exclusions;
};

// Calls `take` for every regular file under the folder open as `root_fd`,
// in unsigned byte order of the paths relative to it, and yields kNoError in
// `error`; symbolic links, named pipes, sockets and devices are passed over
// and links are not followed, and so is `passed_over`. The order comes from
// sorting each folder's entries, a folder's name compared as if it ended in
// '/', and going depth first. Asks each file for its size only when
// `with_sizes`. A folder that cannot be opened or listed whole ends the walk
// with its failure; so does `take` yielding false (the failure then names
// no path). What `left_out` leaves out is neither opened nor listed.
WalkFailure WalkTree(int root_fd, bool with_sizes, const PassedOver& passed_over,
                     const std::function<bool(const FoundFile&)>& take,
                     const LeftOut& left_out = {});

}  // namespace omnisum

#endif  // OMNISUM_SHARD_WALK_H_
