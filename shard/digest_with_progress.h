// A tree digested whole on this machine's threads, as a manifest run and a
// check both do, with the progress line on a terminal.
#ifndef OMNISUM_SHARD_DIGEST_WITH_PROGRESS_H_
#define OMNISUM_SHARD_DIGEST_WITH_PROGRESS_H_

#include <string>

#include "tree/tree_digest.h"
#include "tree/tree_options.h"

namespace omnisum {

// Digests the tree under the folder open as `root_fd` as `options` says,
// handing its files to `sink` (DigestTree, tree/), and draws the progress
// line while it works when `options.walk.with_sizes` (the sizes are asked
// for the line's sake). Yields how it ended.
TreeRun DigestWithProgress(int root_fd, const TreeOptions& options, const TreeSink& sink);

// The message for a run that ended with the walk, the descriptors or the
// engine failing, which the user named the tree `directory`; "" for any
// other end.
std::string TreeFailureMessage(const std::string& directory, const TreeOptions& options,
                               const TreeRun& run);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_DIGEST_WITH_PROGRESS_H_
