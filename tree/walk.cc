// WalkTree: depth first, holding the open folders along the current path
// and their sorted entries, the next folders listed ahead by ListingAhead.
#include "tree/walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/sys_io.h"
#include "tree/descriptor_room.h"
#include "tree/folder_listing.h"
#include "tree/listing_ahead.h"

namespace omnisum {

FolderHandle::~FolderHandle() {
  if (fd >= 0) CloseDescriptor(fd);
}

namespace {

// Folders listed ahead and not yet reached, for each lister: enough that a
// lister finds the next folder free while the walk takes the one before.
constexpr std::size_t kHeldPerLister = 4;

// A folder on the current path: its handle and sorted entries, the next
// entry to visit, the length of its path prefix and its place in the order.
struct Level {
  FolderListing listing;
  std::size_t next = 0;
  std::size_t prefix_size = 0;
  WalkPlace place;
};

}  // namespace

WalkFailure WalkTree(int root_fd, const WalkOptions& options,
                     const std::function<bool(const FoundFile&)>& take) {
  std::vector<Level> levels(1);
  if (const Error error = ListFolder(root_fd, ".", options, &levels[0].listing);
      error != kNoError) {
    return {".", error};
  }
  // A folder listed ahead holds a descriptor, and one being listed two: half
  // of what the limit leaves beside the digest threads goes to the listers.
  const std::size_t most_held =
      std::min(kHeldPerLister * options.listers, SpareDescriptors(options.jobs_beside) / 4);
  ListingAhead listing_ahead(options.listers, most_held, options);
  listing_ahead.Offer(levels[0].place, levels[0].listing);
  std::string path;  // The current folder's prefix, then an entry's name.
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.listing.entries.size()) {
      levels.pop_back();
      continue;
    }
    const std::size_t index = level.next++;
    const std::string& name = level.listing.entries[index].name;
    path.resize(level.prefix_size);
    if (name.back() != '/') {
      std::uint64_t size = 0;
      if (options.with_sizes) {
        const Result<struct stat> status = StatBelow(level.listing.folder->fd, name.c_str());
        if (status.error == kNoError) size = static_cast<std::uint64_t>(status.value.st_size);
      }
      const FoundFile file{level.listing.folder, path, name, size};
      if (!take(file)) return {};
      continue;
    }
    path.append(name);
    Level below;
    below.prefix_size = path.size();
    below.place = PlaceBelow(level.place, index);
    if (const Error error = listing_ahead.Take(below.place, level.listing.folder,
                                               name.substr(0, name.size() - 1), &below.listing);
        error != kNoError) {
      return {path.substr(0, path.size() - 1), error};
    }
    levels.push_back(std::move(below));
  }
  return {};
}

}  // namespace omnisum
