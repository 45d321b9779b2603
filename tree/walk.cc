// WalkTree: one folder listed and sorted at a time, depth first, holding
// the open folders along the current path and their listings.
#include "tree/walk.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/sys_io.h"

namespace omnisum {
namespace {

// A folder on the current path: its handle, its listing, the next entry to
// visit and the length of its path prefix.
struct Level {
  std::shared_ptr<FolderHandle> folder;
  std::shared_ptr<const FolderListing> listing;
  std::size_t next = 0;
  std::size_t prefix_size = 0;
};

// Yields true when `error`, of opening a folder the listing named, says it
// is gone or no folder now.
bool IsNoLongerAFolder(Error error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Opens the folder `name` below `parent_fd` ("." for the root itself), at
// `place`, and lists it into `level`. Yields the cause of a failure; leaves
// `level->listing` null for a folder that -x leaves out, found on another
// device once it is open (a file system mounted there since its folder was
// listed).
Error EnterFolder(int parent_fd, const char* name, const WalkOptions& options,
                  const FolderPlace& place, Level* level) {
  const Result<int> opened = OpenDirectoryBelow(parent_fd, name);
  if (opened.error != kNoError) return opened.error;
  level->folder = std::make_shared<FolderHandle>(opened.value);
  if (options.one_file_system) {
    const Result<struct stat> status = StatDescriptor(opened.value);
    if (status.error != kNoError) return status.error;
    if (OnAnotherDevice(options, place.root_device, status.value)) return kNoError;
  }
  auto listing = std::make_shared<FolderListing>();
  if (const Error error = ListFolder(opened.value, options, place, listing.get());
      error != kNoError) {
    return error;
  }
  level->listing = std::move(listing);
  return kNoError;
}

}  // namespace

WalkFailure WalkTree(int root_fd, const WalkOptions& options,
                     const std::function<bool(const FoundFile&)>& take) {
  FolderPlace place;
  if (options.one_file_system) {
    const Result<struct stat> status = StatBelow(root_fd, ".");
    if (status.error != kNoError) return {".", status.error};
    place.root_device = static_cast<std::uint64_t>(status.value.st_dev);
  }
  std::vector<Level> levels(1);
  if (const Error error = EnterFolder(root_fd, ".", options, place, &levels[0]);
      error != kNoError) {
    return {".", error};
  }
  std::string path;  // The current folder's prefix, then an entry's name.
  std::string folder_name;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.listing->sorted.size()) {
      levels.pop_back();
      continue;
    }
    const auto entry = static_cast<std::uint32_t>(level.next++);
    const std::string_view name = level.listing->Name(entry);
    path.resize(level.prefix_size);
    if (!FolderListing::IsFolder(name)) {
      std::uint64_t size = 0;
      if (options.with_sizes) {
        folder_name.assign(name);
        const Result<struct stat> status = StatBelow(level.folder->fd, folder_name.c_str());
        if (status.error == kNoError) size = static_cast<std::uint64_t>(status.value.st_size);
      }
      const FoundFile file{level.folder, level.listing, entry, path, name, size};
      if (!take(file)) return {};
      continue;
    }
    path.append(name);
    folder_name.assign(name.substr(0, name.size() - 1));
    Level below;
    below.prefix_size = path.size();
    place.prefix = path;
    const Error error = EnterFolder(level.folder->fd, folder_name.c_str(), options, place, &below);
    // A folder gone since the listing, or no longer a folder (a file or a
    // link put in its place), is none of the tree, as a file gone is none:
    // on a live system a run would otherwise fail at every folder removed
    // while it walks.
    if (IsNoLongerAFolder(error)) continue;
    if (error != kNoError) return {path.substr(0, path.size() - 1), error};
    if (below.listing == nullptr) continue;
    levels.push_back(std::move(below));
  }
  return {};
}

}  // namespace omnisum
