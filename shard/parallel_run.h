// -p and -S: the tree's names, their pattern characters escaped, handed to
// GNU parallel, which runs omnisum processes over batches of them here or
// on other machines and prints their lines in the names' order.
#ifndef OMNISUM_SHARD_PARALLEL_RUN_H_
#define OMNISUM_SHARD_PARALLEL_RUN_H_

#include <string>
#include <vector>

#include "base/result.h"

namespace omnisum {

// How parallel is run.
struct ParallelPlan {
  std::vector<std::string> command;  // The digest command's words before the names.
  unsigned jobs = 1;
  unsigned names = 1;  // Names a process.
  std::string logins;  // --sshlogin, or "" for this machine.
  std::string folder;  // The tree's absolute path, its --wd there.
  int folder_fd = -1;  // The tree, where parallel starts.
};

struct ParallelOutcome {
  std::string lines;    // What it printed, when it succeeded.
  std::string failure;  // Empty, or what went wrong.
  int status = 0;       // The run's status when it failed.
};

// Yields `name` with a backslash before each of *, ?, [, ] and \, so that
// omnisum's expansion yields the name itself.
std::string EscapePattern(const std::string& name);

// Runs GNU parallel over `escaped_names` as `plan` says, in a process group
// of its own that an interrupt kills, and yields what it printed. Its
// environment is this process's without what steers parallel or a shell
// (PARALLEL, POSIXLY_CORRECT, ENV, BASH_ENV, CDPATH), in the C locale.
ParallelOutcome RunParallel(const ParallelPlan& plan,
                            const std::vector<std::string>& escaped_names);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_PARALLEL_RUN_H_
