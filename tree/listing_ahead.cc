// ListingAhead: the offers and the slots in two maps ordered by place, under
// one mutex; the listing itself outside it.
#include "tree/listing_ahead.h"

#include <sys/stat.h>

#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "base/sys_io.h"

namespace omnisum {

// An index of 258 appends the bytes 00 00 01 02. With a fixed width and the high byte first,
// string order matches numeric order, and a folder's place, being a prefix of its subfolders'
// places, sorts before them. Bits of an index above the low 32 are dropped.
WalkPlace PlaceBelow(const WalkPlace& place, std::size_t index) {
  WalkPlace below = place;
  for (int shift = 24; shift >= 0; shift -= 8) {
    below.push_back(static_cast<char>((index >> shift) & 0xff));
  }
  return below;
}

// Writes `entered` only once everything has succeeded, so after a failure, or for a folder on
// another device, it stays as the caller passed it.
Error EnterFolder(int parent_fd, const char* name, const WalkOptions& options,
                  const FolderPlace& where, EnteredFolder* entered) {
  const Result<int> opened = OpenDirectoryBelow(parent_fd, name);
  if (opened.error != kNoError) return opened.error;
  auto folder = std::make_shared<FolderHandle>(opened.value);
  if (options.one_file_system) {
    const Result<struct stat> status = StatDescriptor(opened.value);
    if (status.error != kNoError) return status.error;
    if (OnAnotherDevice(options, where.root_device, status.value)) return kNoError;
  }
  auto listing = std::make_shared<FolderListing>();
  if (const Error error = ListFolder(opened.value, options, where, listing.get());
      error != kNoError) {
    return error;
  }
  entered->folder = std::move(folder);
  entered->listing = std::move(listing);
  entered->where = where;
  return kNoError;
}

ListingAhead::ListingAhead(unsigned listers, std::size_t most_held, const WalkOptions& options)
    : most_held_(most_held), options_(options) {
  // With no room for a slot a lister's wait could only end by `stop_`, so none is started and Take
  // goes by the empty `listers_`.
  if (most_held == 0) return;
  listers_.reserve(listers);
  for (unsigned i = 0; i < listers; ++i) {
    try {
      listers_.emplace_back([this] { RunLister(); });
    } catch (const std::system_error&) {
      // Threads already running are kept. An exception leaving the constructor would destroy them
      // unjoined, which ends the process.
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

ListingAhead::~ListingAhead() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so that no lister can miss it between testing its condition and going
    // to sleep.
    stop_ = true;
  }
  offered_.notify_all();
  for (std::thread& lister : listers_) lister.join();
}

// The caller holds `mutex_`. If memory runs out midway, the subfolders already inserted stay
// offered.
void ListingAhead::OfferLocked(const WalkPlace& place, const EnteredFolder& entered) {
  if (entered.listing == nullptr) return;
  const FolderListing& listing = *entered.listing;
  for (std::size_t i = 0; i < listing.sorted.size(); ++i) {
    const std::string_view name = listing.Name(i);
    if (!FolderListing::IsFolder(name) || listing.IsLeftOut(i)) continue;
    // Below the prefix "a/", the entry "b/" gives the prefix "a/b/", while the job's name is "b".
    FolderPlace where{entered.where.prefix + std::string(name), entered.where.root_device};
    offers_.emplace(
        PlaceBelow(place, i),
        Job{entered.folder, std::string(name.substr(0, name.size() - 1)), std::move(where)});
  }
}

void ListingAhead::Offer(const WalkPlace& place, const EnteredFolder& entered) {
  if (listers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    OfferLocked(place, entered);
  }
  offered_.notify_all();
}

void ListingAhead::RunLister() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Finished slots count until the walk takes them: with `most_held_` at 2, one being listed and
    // one waiting to be taken keep the other listers asleep.
    offered_.wait(lock, [&] { return stop_ || (!offers_.empty() && slots_.size() < most_held_); });
    if (stop_) return;
    // The lowest place is the one the walk reaches first. The extracted node owns its key, so
    // `place` below stays valid without the lock.
    auto offer = offers_.extract(offers_.begin());
    Job job = std::move(offer.mapped());
    Slot* slot_pointer = nullptr;
    try {
      slot_pointer = &slots_[offer.key()];
    } catch (const std::bad_alloc&) {
      // Neither offered nor in a slot: the walk lists it.
      continue;
    }
    // Map references survive changes to other elements, and Take erases a slot only once it is
    // done, so this one may be used after relocking.
    Slot& slot = *slot_pointer;
    const WalkPlace& place = offer.key();
    lock.unlock();
    EnteredFolder entered;
    Error error = kNoError;
    bool left_to_walk = false;
    try {
      error = EnterFolder(job.parent->fd, job.name.c_str(), options_, job.where, &entered);
      // The walk's own descriptors come first: it opens this one itself.
      left_to_walk = IsOutOfDescriptors(error);
    } catch (const std::bad_alloc&) {
      left_to_walk = true;
    }
    lock.lock();
    try {
      // Must come before `entered` is moved into the slot, which would leave no listing to read.
      if (!left_to_walk && error == kNoError) OfferLocked(place, entered);
    } catch (const std::bad_alloc&) {
      // The walk lists what was not offered.
    }
    slot.left_to_walk = left_to_walk;
    slot.error = error;
    slot.entered = std::move(entered);
    // Set after failures too, since Take waits for nothing else.
    slot.done = true;
    listed_.notify_all();
    offered_.notify_all();
  }
}

// Called without the lock, as Offer takes the mutex itself.
Error ListingAhead::ListHere(const WalkPlace& place, const std::shared_ptr<FolderHandle>& parent,
                             const std::string& name, const FolderPlace& where,
                             EnteredFolder* entered) {
  const Error error = EnterFolder(parent->fd, name.c_str(), options_, where, entered);
  if (error == kNoError) Offer(place, *entered);
  return error;
}

Error ListingAhead::Take(const WalkPlace& place, const std::shared_ptr<FolderHandle>& parent,
                         const std::string& name, const FolderPlace& where,
                         EnteredFolder* entered) {
  if (listers_.empty()) return EnterFolder(parent->fd, name.c_str(), options_, where, entered);
  std::unique_lock lock(mutex_);
  const auto slot = slots_.find(place);
  if (slot == slots_.end()) {
    // Not taken by a lister yet: it is listed here, and no lister takes it.
    offers_.erase(place);
    lock.unlock();
    return ListHere(place, parent, name, where, entered);
  }
  // The iterator stays valid through the wait because slots are erased only in Take; two calls for
  // the same place must not overlap.
  listed_.wait(lock, [&] { return slot->second.done; });
  Slot taken = std::move(slot->second);
  slots_.erase(slot);
  lock.unlock();
  // One slot was freed, so one more lister can go on.
  offered_.notify_one();
  // The lister's own error is dropped here and the folder is tried afresh.
  if (taken.left_to_walk) return ListHere(place, parent, name, where, entered);
  *entered = std::move(taken.entered);
  return taken.error;
}

}  // namespace omnisum
