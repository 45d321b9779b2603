// DigestWithProgress: DigestTree between the progress line's start and
// stop, and its failures put in words.
#include "shard/digest_with_progress.h"

#include <new>

#include "shard/messages.h"
#include "shard/progress.h"

namespace omnisum {

std::string DigestWithProgress(const std::string& directory, int root_fd,
                               const TreeOptions& options, TreeDigest* tree) {
  ProgressCounts counts;
  ProgressDisplay display;
  const bool progress = options.walk.with_sizes && StartProgress(&counts, &display);
  *tree = DigestTree(root_fd, options, &counts);
  if (progress) StopProgress(&display);
  if (tree->out_of_memory) throw std::bad_alloc();
  if (tree->engine_error != kNoError) {
    return std::string(options.algorithm) +
           ": the digest cannot be had: " + Cause(tree->engine_error);
  }
  if (tree->thread_error != kNoError) return "starting a thread: " + Cause(tree->thread_error);
  if (tree->failure.error == kNoError) return {};
  return PathInTree(directory, tree->failure.path) + ": " + Cause(tree->failure.error);
}

}  // namespace omnisum
