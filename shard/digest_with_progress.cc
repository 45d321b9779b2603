// DigestWithProgress: DigestTree between the progress line's start and
// stop, and its failures put in words.
#include "shard/digest_with_progress.h"

#include "shard/messages.h"
#include "shard/progress.h"

namespace omnisum {

TreeRun DigestWithProgress(int root_fd, const TreeOptions& options, const TreeSink& sink) {
  ProgressCounts counts;
  ProgressDisplay display;
  const bool progress = options.walk.with_sizes && StartProgress(&counts, &display);
  // Counted only for the line: the counts are shared by every worker.
  TreeRun run = DigestTree(root_fd, options, sink, progress ? &counts : nullptr);
  if (progress) StopProgress(&display, run.outcome == TreeOutcome::kDigested);
  return run;
}

std::string TreeFailureMessage(const std::string& directory, const TreeOptions& options,
                               const TreeRun& run) {
  switch (run.outcome) {
    case TreeOutcome::kWalkFailed:
      return UnreadableFolderMessage(directory, run.path, run.error);
    case TreeOutcome::kOutOfDescriptors:
      return PathInTree(directory, run.path) + ": " + Cause(run.error) +
             " (omnisum-shard's own shortage: a smaller -j, or a higher limit of open files)";
    case TreeOutcome::kEngineFailed:
      return std::string(options.algorithm) + ": the digest cannot be had: " + Cause(run.error);
    default:
      return {};
  }
}

}  // namespace omnisum
