// DigestWholeTree: DigestTree between the progress line's start and stop,
// and its failures put in words.
#include "shard/whole_tree.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "base/sys_io.h"
#include "shard/progress.h"

namespace omnisum {

// Fills a plan from the options, hands it to DigestTree, and turns the outcome left in `tree` into
// one message, or "" when nothing failed. The causes are tested in a fixed order: memory, which
// throws, then the engine, a thread, and last the folder that ended the walk.
std::string DigestWholeTree(const ShardOptions& options, unsigned jobs, int root_fd,
                            const PassedOver& passed_over, TreeDigest* tree) {
  ShardCounters counters;
  ProgressDisplay display;
  const bool progress =
      !options.quiet && isatty(kStderr) == 1 && StartProgress(&counters, &display);
  TreeDigestPlan plan;
  plan.algorithm = options.algorithm;
  plan.jobs = jobs;
  plan.batch_names = options.names;
  plan.with_sizes = progress;
  plan.passed_over = passed_over;
  plan.left_out = {options.one_file_system, options.exclusions};
  plan.counters = &counters;
  *tree = DigestTree(root_fd, plan);
  // Comes before the throw and the returns below, since the progress line was started on two
  // locals of this function.
  if (progress) StopProgress(&display);
  if (tree->out_of_memory) throw std::bad_alloc();
  if (tree->engine_error != kNoError) {
    return options.algorithm + ": the digest cannot be had: " + std::strerror(tree->engine_error);
  }
  if (tree->thread_error != kNoError) {
    return std::string("starting a thread: ") + std::strerror(tree->thread_error);
  }
  if (tree->failure.error == kNoError) return {};
  std::string where = options.directory;
  // "." is the root, named by the directory alone. Otherwise one slash joins the two: "/data" or
  // "/data/" with "sub" gives "/data/sub".
  if (tree->failure.path != ".") {
    if (where.back() != '/') where += '/';
    where += tree->failure.path;
  }
  return where + ": " + std::strerror(tree->failure.error);
}

}  // namespace omnisum
