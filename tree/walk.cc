// WalkTree: depth first, holding the open folders along the current path
// and their listings, the next folders listed ahead by ListingAhead.
#include "tree/walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/sys_io.h"
#include "tree/descriptor_room.h"
#include "tree/listing_ahead.h"

namespace omnisum {
namespace {

// Folders listed ahead and not yet reached, for each lister: enough that a
// lister finds the next folder free while the walk takes the one before.
constexpr std::size_t kHeldPerLister = 4;

// A folder on the current path: its handle and listing, the next entry to
// visit, the length of its path prefix and its place in the walk's order.
struct Level {
  EnteredFolder entered;
  std::size_t next = 0;
  std::size_t prefix_size = 0;
  WalkPlace place;
};

// Yields true when `error`, of opening a folder the listing named, says it
// is gone or no folder now.
bool IsNoLongerAFolder(Error error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

}  // namespace

WalkFailure WalkTree(int root_fd, const WalkOptions& options,
                     const std::function<bool(const FoundFile&)>& take) {
  FolderPlace where;
  if (options.one_file_system) {
    const Result<struct stat> status = StatBelow(root_fd, ".");
    if (status.error != kNoError) return {".", status.error};
    where.root_device = static_cast<std::uint64_t>(status.value.st_dev);
  }
  std::vector<Level> levels(1);
  if (const Error error = EnterFolder(root_fd, ".", options, where, &levels[0].entered);
      error != kNoError) {
    return {".", error};
  }
  // A folder listed ahead holds a descriptor, and one being listed two: half
  // of what the limit leaves beside the digest threads goes to the listers.
  const std::size_t most_held =
      std::min(kHeldPerLister * options.listers, SpareDescriptors(options.jobs_beside) / 4);
  ListingAhead listing_ahead(options.listers, most_held, options);
  listing_ahead.Offer(levels[0].place, levels[0].entered);
  std::string path;  // The current folder's prefix, then an entry's name.
  std::string folder_name;
  while (!levels.empty()) {
    Level& level = levels.back();
    const FolderListing& listing = *level.entered.listing;
    if (level.next == listing.sorted.size()) {
      levels.pop_back();
      continue;
    }
    const auto entry = static_cast<std::uint32_t>(level.next++);
    const std::string_view name = listing.Name(entry);
    path.resize(level.prefix_size);
    const auto take_left_out = [&] {
      return take(
          {level.entered.folder, level.entered.listing, entry, path, name, 0, kNoError, true});
    };
    if (listing.IsLeftOut(entry)) {
      if (!take_left_out()) return {};
      continue;
    }
    if (!FolderListing::IsFolder(name)) {
      std::uint64_t size = 0;
      if (options.with_sizes) {
        folder_name.assign(name);
        const Result<struct stat> status = StatBelow(level.entered.folder->fd, folder_name.c_str());
        if (status.error == kNoError) size = static_cast<std::uint64_t>(status.value.st_size);
      }
      const FoundFile file{level.entered.folder, level.entered.listing, entry, path, name, size};
      if (!take(file)) return {};
      continue;
    }
    folder_name.assign(name.substr(0, name.size() - 1));
    Level below;
    below.prefix_size = path.size() + name.size();
    below.place = PlaceBelow(level.place, entry);
    where.prefix.assign(path).append(name);
    if (const Error error = listing_ahead.Take(below.place, level.entered.folder, folder_name,
                                               where, &below.entered);
        error != kNoError) {
      // A folder gone since the listing, or no longer a folder (a file or a
      // link put in its place), is none of the tree, as a file gone is none:
      // on a live system a run would otherwise fail at every folder removed
      // while it walks.
      if (IsNoLongerAFolder(error)) continue;
      if (!options.past_unreadable_folders) return {path + folder_name, error};
      const FoundFile folder{
          level.entered.folder, level.entered.listing, entry, path, name, 0, error};
      if (!take(folder)) return {};
      continue;
    }
    if (below.entered.listing == nullptr) {  // -x: mounted on since its listing.
      if (!options.yield_left_out) continue;
      if (!take_left_out()) return {};
      continue;
    }
    path.append(name);
    levels.push_back(std::move(below));
  }
  return {};
}

}  // namespace omnisum
