// What a run over a tree is asked for, built once from the command line:
// how the walk goes and how its files are digested. The walk reads its part
// in one place (ListFolder, tree/folder_listing.cc), so that a field added here reaches
// the walk, the digests and the name list of -p alike.
#ifndef OMNISUM_TREE_TREE_OPTIONS_H_
#define OMNISUM_TREE_TREE_OPTIONS_H_

#include <cstdint>
#include <vector>

#include "digest/digest.h"
#include "tree/exclusion.h"

namespace omnisum {

// A file that the walk passes over wherever it meets it, by its device and
// file number: the run's own new output file, or the manifest being checked.
struct PassedOver {
  bool any = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Which entries the walk yields and what it asks of each.
struct WalkOptions {
  bool with_sizes = false;  // Ask each file for its size (a status query a file).
  PassedOver passed_over;
  unsigned listers = 0;      // Threads listing the next folders ahead; 0: the walk lists each.
  unsigned jobs_beside = 0;  // Digest threads beside the walk, whose descriptors the listers leave.
  // A folder below the root that cannot be opened or listed is yielded, in
  // its place in the order, and the walk goes on; else it ends the walk.
  bool past_unreadable_folders = false;
  // -x: no entry on another device than the root's, so no folder of another
  // file system entered (a status query an entry).
  bool one_file_system = false;
  std::vector<ExcludePattern> exclusions{};  // --exclude and -X: what they match is left out.
  PassedOver replaced{};  // The file that -o's new file replaces: passed over too.
};

// How a tree is digested.
struct TreeOptions {
  WalkOptions walk;
  AlgorithmName algorithm = "sha256sum";
  unsigned jobs = 1;         // Worker threads.
  unsigned batch_names = 0;  // The most names a worker takes at once; 0: the default.
  unsigned readers = 0;      // Threads reading small files found not in memory.
};

}  // namespace omnisum

#endif  // OMNISUM_TREE_TREE_OPTIONS_H_
