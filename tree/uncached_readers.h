// Readers: threads beside the digest threads that take the next small files
// while files are found not in memory, so that more reads are in flight than
// there are digest threads, and that a warm run pays nothing.
#ifndef OMNISUM_TREE_UNCACHED_READERS_H_
#define OMNISUM_TREE_UNCACHED_READERS_H_

#include "tree/tree_digest.h"
#include "tree/tree_options.h"
#include "tree/work_queue.h"

namespace omnisum {

// Tells the readers that a digest thread found a file not in memory,
// starting them at the first call: a run that finds every file in memory
// starts none. Fewer start where the system gives fewer.
void CallReaders(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
                 WorkQueue* queue);

// A reader's thread: waits for a call, then takes the next files one at a
// time while they are not in memory, each reader keeping one read in flight.
// A file larger than one read goes to the digest threads, so that large
// files are read one stream a digest thread; so does one it cannot open for
// want of descriptors. A file found in memory is digested and ends the turn
// until the next call. An allocation that fails stops every thread.
void RunReader(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
               WorkQueue* queue);

}  // namespace omnisum

#endif  // OMNISUM_TREE_UNCACHED_READERS_H_
