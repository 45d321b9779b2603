// One folder of the tree opened and listed in the walk's order of its entries.
#ifndef OMNISUM_TREE_FOLDER_LISTING_H_
#define OMNISUM_TREE_FOLDER_LISTING_H_

#include <memory>
#include <vector>

#include "base/directory.h"
#include "base/result.h"
#include "tree/tree_options.h"
#include "tree/walk.h"

namespace omnisum {

// A folder open for its files and subfolders, and its entries: regular files
// and folders only, a folder's name with a final '/', sorted by their bytes.
struct FolderListing {
  std::shared_ptr<FolderHandle> folder;
  std::vector<DirectoryEntry> entries;
};

// Opens the folder `name` in the folder open as `parent_fd` without following
// a symbolic link ("." for that folder itself) and lists it into `listing`,
// kinds resolved, the entries that `options` leaves out dropped, and sorted:
// the one place that decides which entries of a folder the walk yields.
// Yields the cause of a failed open or listing; `listing` then holds nothing.
Error ListFolder(int parent_fd, const char* name, const WalkOptions& options,
                 FolderListing* listing);

}  // namespace omnisum

#endif  // OMNISUM_TREE_FOLDER_LISTING_H_
