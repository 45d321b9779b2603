// WalkTree: depth first, holding the open folders along the current path
// and their sorted entries, the next folders listed ahead by ListingAhead.
#include "shard/walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "base/sys_io.h"
#include "shard/folder_listing.h"
#include "shard/listing_ahead.h"

namespace omnisum {

FolderHandle::~FolderHandle() {
  if (fd >= 0) CloseDescriptor(fd);
}

namespace {

// A folder on the current path: its handle and sorted entries, the next
// entry to visit, the length of its path prefix and its place in the order.
struct Level {
  FolderListing listing;
  std::size_t next = 0;
  std::size_t prefix_size = 0;
  WalkPlace place;
};

}  // namespace

WalkFailure WalkTree(int root_fd, bool with_sizes, const PassedOver& passed_over,
                     const std::function<bool(const FoundFile&)>& take, const ListAhead& ahead) {
  std::vector<Level> levels(1);
  if (const Error error = ListFolder(root_fd, ".", passed_over, &levels[0].listing);
      error != kNoError) {
    return {".", error};
  }
  ListingAhead listing_ahead(ahead.listers, ahead.most_held, passed_over);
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
      if (with_sizes) {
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
