// A tree digested whole on this machine's threads, as a manifest run and a
// check both do, with the progress line on a terminal.
#ifndef OMNISUM_SHARD_WHOLE_TREE_H_
#define OMNISUM_SHARD_WHOLE_TREE_H_

#include <string>

#include "shard/options.h"
#include "shard/tree_digest.h"
#include "shard/walk.h"

namespace omnisum {

// Digests the tree under the folder open as `root_fd` (options.directory)
// into `tree` with `jobs` threads and options' algorithm and batch size,
// passing over `passed_over`, and draws the progress line while it works
// when standard error is a terminal and options.quiet is not set. Yields ""
// or, when the tree could not be digested whole, the message naming the
// cause (a folder, the engine or a thread). Throws std::bad_alloc when
// memory ran out.
std::string DigestWholeTree(const ShardOptions& options, unsigned jobs, int root_fd,
                            const PassedOver& passed_over, TreeDigest* tree);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_WHOLE_TREE_H_
