// One folder of the tree listed: the entries the walk visits, sorted in the
// order one run prints their lines. The step that a listing made ahead of
// the walk would take over.
#ifndef OMNISUM_TREE_FOLDER_LISTING_H_
#define OMNISUM_TREE_FOLDER_LISTING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tree/tree_options.h"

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

// A folder's regular files and subfolders, each name kept once: the walk
// and the batches of its files share the listing.
struct FolderListing {
  struct Span {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
  };
  std::string names;         // The names one after another, a folder's ending in '/'.
  std::vector<Span> sorted;  // Where each name lies, in unsigned byte order.

  std::string_view Name(std::size_t i) const {
    return std::string_view(names).substr(sorted[i].start, sorted[i].size);
  }
  static bool IsFolder(std::string_view name) { return name.back() == '/'; }
};

// Lists the folder open as `folder_fd` into `listing`: its regular files
// and folders, a folder's name with a final '/' so that it sorts as its
// paths do, sorted; links, named pipes, sockets, devices, entries gone since
// the listing and `options.passed_over` are left out. The folder's
// descriptor stays open. Yields the cause of a failure: the listing's, or
// EOVERFLOW for a folder whose names pass 4 GiB.
Error ListFolder(int folder_fd, const WalkOptions& options, FolderListing* listing);

}  // namespace omnisum

#endif  // OMNISUM_TREE_FOLDER_LISTING_H_
