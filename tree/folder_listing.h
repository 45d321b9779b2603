// One folder of the tree listed: the entries the walk visits, sorted in the
// order one run prints their lines. The step that a listing made ahead of
// the walk would take over.
#ifndef OMNISUM_TREE_FOLDER_LISTING_H_
#define OMNISUM_TREE_FOLDER_LISTING_H_

#include <sys/stat.h>

#include <algorithm>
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
  // With WalkOptions::yield_left_out, the starts in `names`, ascending, of
  // the names that -x leaves out: listed to be yielded, never entered or
  // digested.
  std::vector<std::uint32_t> left_out;

  std::string_view Name(std::size_t i) const {
    return std::string_view(names).substr(sorted[i].start, sorted[i].size);
  }
  bool IsLeftOut(std::size_t i) const {
    return !left_out.empty() &&
           std::binary_search(left_out.begin(), left_out.end(), sorted[i].start);
  }
  static bool IsFolder(std::string_view name) { return name.back() == '/'; }
};

// Where a listed folder lies: its path from the root with a final '/' (""
// for the root), which --exclude's patterns are held against, and the
// root's device, which -x keeps to.
struct FolderPlace {
  std::string prefix;
  std::uint64_t root_device = 0;
};

// Lists the folder open as `folder_fd`, at `place`, into `listing`: its
// regular files and folders, a folder's name with a final '/' so that it
// sorts as its paths do, sorted; links, named pipes, sockets, devices,
// entries gone since the listing, `options.passed_over`, what
// `options.exclusions` match (asked no status) and, with
// `options.one_file_system`, every entry on another device than the root's
// are left out; with `options.yield_left_out` too, such a regular file or
// folder is listed all the same, its start in `left_out`. The folder's
// descriptor stays open. Yields the cause of a failure: the listing's, or
// EOVERFLOW for a folder whose names pass 4 GiB.
Error ListFolder(int folder_fd, const WalkOptions& options, const FolderPlace& place,
                 FolderListing* listing);

// Yields true when -x keeps the walk out of the entry whose status is
// `status`: its device is another than the root's.
bool OnAnotherDevice(const WalkOptions& options, std::uint64_t root_device,
                     const struct stat& status);

}  // namespace omnisum

#endif  // OMNISUM_TREE_FOLDER_LISTING_H_
