// A tree digested whole on this machine's threads, as a manifest run and a
// check both do, with the progress line on a terminal.
#ifndef OMNISUM_SHARD_DIGEST_WITH_PROGRESS_H_
#define OMNISUM_SHARD_DIGEST_WITH_PROGRESS_H_

#include <string>

#include "tree/tree_digest.h"
#include "tree/tree_options.h"

namespace omnisum {

// Digests the tree under the folder open as `root_fd`, which the user named
// `directory`, into `tree` as `options` says (DigestTree, tree/), and draws
// the progress line while it works when `options.walk.with_sizes` (the
// sizes are asked for the line's sake). Yields "" or, when the tree could
// not be digested whole, the message naming the cause (a folder, the
// engine or a thread). Throws std::bad_alloc when memory ran out.
std::string DigestWithProgress(const std::string& directory, int root_fd,
                               const TreeOptions& options, TreeDigest* tree);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_DIGEST_WITH_PROGRESS_H_
