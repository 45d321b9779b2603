// Folders opened and listed by threads of their own ahead of a depth-first
// walk, each handed to the walk when it reaches it.
#ifndef OMNISUM_TREE_LISTING_AHEAD_H_
#define OMNISUM_TREE_LISTING_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "tree/folder_listing.h"
#include "tree/tree_options.h"
#include "tree/walk.h"

namespace omnisum {

// A folder's place in the walk's order: the index among its parent's sorted
// entries of each folder on its path, four bytes each, most significant
// first, so that comparing places as strings gives the walk's order.
using WalkPlace = std::string;

// Appends the place of entry `index` of the folder at `place`.
WalkPlace PlaceBelow(const WalkPlace& place, std::size_t index);

// A folder opened and listed: its handle, for its files and subfolders, and
// its listing, shared with the batches of its files.
struct EnteredFolder {
  std::shared_ptr<FolderHandle> folder;
  std::shared_ptr<const FolderListing> listing;  // Null for a folder that -x leaves out.
  FolderPlace where;                             // Its path from the root, and the root's device.
};

// Opens the folder `name` below `parent_fd` ("." for that folder itself),
// found at `where`, and lists it by ListFolder into `entered`. Yields the
// cause of a failure. With `options.one_file_system`, a folder found on
// another device once it is open (a file system mounted there since its
// folder was listed) is left out: kNoError, and no listing. Throws
// std::bad_alloc when memory runs out.
Error EnterFolder(int parent_fd, const char* name, const WalkOptions& options,
                  const FolderPlace& where, EnteredFolder* entered);

// The listers and what they share. Each lister takes the first folder of
// the walk's order that was offered and not yet listed, lists it, and offers
// its subfolders in turn; at most `most_held` folders are listed ahead or
// being listed at once, each holding its descriptor. Destruction stops the
// listers and joins them.
class ListingAhead {
 public:
  // Starts up to `listers` threads (fewer where the system gives fewer; the
  // walk then lists what they do not). With no listers or no room to hold
  // one folder, Offer does nothing and Take lists in the caller.
  ListingAhead(unsigned listers, std::size_t most_held, const WalkOptions& options);
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;
  ~ListingAhead();

  // Offers the subfolders of `entered`, the folder at `place`, to be listed.
  void Offer(const WalkPlace& place, const EnteredFolder& entered);

  // Yields into `entered` the folder `name` (without its final '/') of the
  // folder `parent`, at `place`: as a lister listed it, waiting for it if it
  // is being listed, or listed here. Yields the cause of a failed open or
  // listing, whoever met it; a lister short of descriptors or memory leaves
  // the folder to be listed here.
  Error Take(const WalkPlace& place, const std::shared_ptr<FolderHandle>& parent,
             const std::string& name, const FolderPlace& where, EnteredFolder* entered);

 private:
  struct Job {
    std::shared_ptr<FolderHandle> parent;
    std::string name;
    FolderPlace where;
  };
  struct Slot {
    bool done = false;
    bool left_to_walk = false;
    Error error = kNoError;
    EnteredFolder entered;
  };

  void RunLister();
  Error ListHere(const WalkPlace& place, const std::shared_ptr<FolderHandle>& parent,
                 const std::string& name, const FolderPlace& where, EnteredFolder* entered);
  void OfferLocked(const WalkPlace& place, const EnteredFolder& entered);

  const std::size_t most_held_;
  const WalkOptions options_;
  std::mutex mutex_;
  std::condition_variable offered_;  // A folder was offered, left the slots, or stop.
  std::condition_variable listed_;   // A slot is done.
  std::map<WalkPlace, Job> offers_;
  std::map<WalkPlace, Slot> slots_;  // Being listed, or listed and not yet taken.
  bool stop_ = false;
  std::vector<std::thread> listers_;
};

}  // namespace omnisum

#endif  // OMNISUM_TREE_LISTING_AHEAD_H_
