// RunShard: the options, the tree opened, digested here or through GNU
// parallel, and the lines written only when all of it succeeded.
#include "shard/run_shard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/self_path.h"
#include "base/sys_io.h"
#include "shard/digest_with_progress.h"
#include "shard/exit_status.h"
#include "shard/interrupts.h"
#include "shard/manifest_output.h"
#include "shard/messages.h"
#include "shard/options.h"
#include "shard/parallel_run.h"
#include "shard/replacement_file.h"
#include "shard/run_check.h"
#include "tree/tree_digest.h"
#include "tree/tree_options.h"
#include "tree/walk.h"

namespace omnisum {
namespace {

// A closed standard descriptor would be the next one opened, and lines or
// a listing would go where they do not belong: each is held by /dev/null,
// read-only, so that writing to a closed standard output fails as before.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const Result<int> null = OpenForReading("/dev/null");
    if (null.error == kNoError && null.value != fd) {
      (void)dup2(null.value, fd);
      CloseDescriptor(null.value);
    }
  }
}

// Where the lines go: standard output, or the new file of -o.
struct Destination {
  Replacement replacement;
  bool to_file = false;
};

PassedOver PassedOverFor(const Destination& destination) {
  if (!destination.to_file) return {};
  return {true, destination.replacement.device, destination.replacement.inode};
}

// Writes what `write` writes to the destination; -o's file replaces its
// target only then.
int Deliver(Destination* destination, const std::function<Error(int)>& write) {
  if (!destination->to_file) {
    if (const Error error = write(kStdout); error != kNoError) {
      Complain("standard output: " + Cause(error));
      return kShardUsageOrOutput;
    }
    return kShardSucceeded;
  }
  Replacement& replacement = destination->replacement;
  if (const Error error = write(replacement.fd); error != kNoError) {
    AbandonReplacement(&replacement);
    Complain("writing " + replacement.temporary + ": " + Cause(error));
    return kShardUsageOrOutput;
  }
  const OutputFailure failure = FinishReplacement(&replacement);
  if (failure.error != kNoError) {
    Complain(failure.what + ": " + Cause(failure.error));
    return kShardUsageOrOutput;
  }
  return kShardSucceeded;
}

int DigestHere(const ShardOptions& options, const TreeOptions& tree_options, int root_fd,
               Destination* destination) {
  TreeDigest tree;
  if (const std::string failure =
          DigestWithProgress(options.directory, root_fd, tree_options, &tree);
      !failure.empty()) {
    Complain(failure);
    return kShardWalkFailed;
  }
  return Deliver(destination, [&](int fd) { return WriteManifest(tree, fd); });
}

// The digest command's words for -p and -S: a command's path as given, or
// the omnisum beside this executable with the algorithm's name first.
bool ParallelCommand(const ShardOptions& options, std::vector<std::string>* command) {
  if (options.algorithm_is_path) {
    // "--" ends the command's options, so that a name such as -x is a name.
    *command = {options.algorithm, "--"};
    return true;
  }
  const Result<std::string> self = RunningExecutablePath();
  if (self.error != kNoError) {
    Complain("-p and -S run the omnisum beside omnisum-shard, whose path cannot be had: " +
             Cause(self.error));
    return false;
  }
  const std::string program = self.value.substr(0, self.value.rfind('/') + 1) + "omnisum";
  if (access(program.c_str(), X_OK) != 0) {
    Complain("-p and -S run the omnisum beside omnisum-shard: " + program + ": " + Cause(errno) +
             "; or give -a a command's path");
    return false;
  }
  *command = {program, "--", options.algorithm};
  return true;
}

int DigestWithParallel(const ShardOptions& options, const TreeOptions& tree_options, int root_fd,
                       Destination* destination) {
  ParallelPlan plan;
  if (!ParallelCommand(options, &plan.command)) return kShardUsageOrOutput;
  std::vector<std::string> names;
  std::string path;
  const WalkFailure failure = WalkTree(root_fd, tree_options.walk, [&](const FoundFile& file) {
    path.assign(file.prefix).append(file.name);
    names.push_back(EscapePattern(path));
    return true;
  });
  if (failure.error != kNoError) {
    Complain(PathInTree(options.directory, failure.path) + ": " + Cause(failure.error));
    return kShardWalkFailed;
  }
  if (names.empty()) return Deliver(destination, [](int) { return kNoError; });
  const unsigned jobs = tree_options.jobs;
  plan.jobs = jobs;
  plan.names = options.names;
  if (plan.names == 0) {
    // A few batches a job, so that the jobs end together.
    const std::size_t share = (names.size() + 4 * std::size_t{jobs} - 1) / (4 * std::size_t{jobs});
    plan.names = static_cast<unsigned>(std::clamp<std::size_t>(share, 1, 1000));
  }
  plan.logins = options.logins;
  plan.folder_fd = root_fd;
  if (!options.logins.empty()) {
    if (options.directory[0] == '/') {
      plan.folder = CleanPath(options.directory);
    } else {
      const Result<std::string> here = SystemWorkingDirectory();
      if (here.error != kNoError) {
        Complain("the working folder: " + Cause(here.error));
        return kShardWalkFailed;
      }
      plan.folder = CleanPath(here.value + "/" + options.directory);
    }
  }
  const ParallelOutcome outcome = RunParallel(plan, names);
  if (!outcome.failure.empty()) {
    Complain(outcome.failure);
    return outcome.status;
  }
  return Deliver(destination, [&](int fd) { return WriteText(fd, outcome.lines); });
}

}  // namespace

int RunShard(int argc, char** argv) {
  IgnoreFileSizeSignal();
  HoldStandardDescriptors();
  const mode_t umask_now = umask(0);
  umask(umask_now);
  if (const Error error = WatchInterrupts(); error != kNoError) {
    Complain("starting the thread that waits for signals: " + Cause(error));
    return kShardWalkFailed;
  }
  const ParsedShardOptions parsed = ParseShardOptions(argc, argv);
  const ShardOptions& options = parsed.options;
  if (options.help) {
    if (const Error error = WriteText(kStdout, ShardUsage()); error != kNoError) {
      Complain("standard output: " + Cause(error));
      return kShardUsageOrOutput;
    }
    return kShardSucceeded;
  }
  if (!parsed.error.empty()) {
    (void)WriteText(kStderr,
                    "omnisum-shard: " + parsed.error + "\n" + std::string(ShardUsageHint()));
    return kShardUsageOrOutput;
  }
  // -p draws no progress line, and its walk asks for no sizes.
  TreeOptions tree_options =
      TreeOptionsFor(options, !options.use_parallel && !options.quiet && isatty(kStderr) == 1);
  if (!options.manifest.empty()) return RunCheck(options, tree_options);
  const Result<int> root = OpenDirectory(options.directory);
  if (root.error != kNoError) {
    Complain(options.directory + ": " + Cause(root.error));
    return kShardWalkFailed;
  }
  // The new file is made first, so that a folder it cannot be made in fails
  // the run before the work, and the walk passes it over.
  Destination destination;
  if (!options.output.empty()) {
    const OutputFailure failure =
        StartReplacement(options.output, umask_now, &destination.replacement);
    if (failure.error != kNoError) {
      Complain(failure.what + ": " + Cause(failure.error));
      CloseDescriptor(root.value);
      return kShardUsageOrOutput;
    }
    destination.to_file = true;
  }
  tree_options.walk.passed_over = PassedOverFor(destination);
  const int status = options.use_parallel
                         ? DigestWithParallel(options, tree_options, root.value, &destination)
                         : DigestHere(options, tree_options, root.value, &destination);
  if (destination.to_file && destination.replacement.fd >= 0) {
    AbandonReplacement(&destination.replacement);
  }
  CloseDescriptor(root.value);
  return status;
}

}  // namespace omnisum
