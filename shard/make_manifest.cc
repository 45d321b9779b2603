// MakeManifestHere streams the lines through the tree engine's sink;
// MakeManifestWithParallel holds parallel's lines whole.
#include "shard/make_manifest.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/self_path.h"
#include "base/sys_io.h"
#include "shard/digest_with_progress.h"
#include "shard/exit_status.h"
#include "shard/interrupts.h"
#include "shard/line_output.h"
#include "shard/manifest_output.h"
#include "shard/messages.h"
#include "shard/parallel_run.h"
#include "shard/standard_output.h"
#include "tree/tree_digest.h"
#include "tree/walk.h"

namespace omnisum {
namespace {

// Writes the `size` bytes that `write` writes to the destination; -o's file
// replaces its target only then.
int Deliver(Destination* destination, std::uint64_t size, const std::function<Error(int)>& write) {
  if (!destination->to_file) {
    // Only this branch uses `size`; a file's length is simply what `write` puts there.
    if (const Error error = PutFinishedOutput(kStdout, size, [&] { return write(kStdout); });
        error != kNoError) {
      Complain("standard output: " + Cause(error));
      return kShardUsageOrOutput;
    }
    return kShardSucceeded;
  }
  Replacement& replacement = destination->replacement;
  if (const Error error = write(replacement.fd); error != kNoError) {
    // A failed write returns from here without reaching FinishReplacement, so the target of -o
    // keeps what it held.
    AbandonReplacement(&replacement);
    Complain("writing " + replacement.temporary + ": " + Cause(error));
    return kShardUsageOrOutput;
  }
  const OutputFailure failure = FinishReplacement(&replacement);
  if (IsFailure(failure)) {
    Complain(Describe(failure));
    return kShardUsageOrOutput;
  }
  return kShardSucceeded;
}

int Failed(const OutputFailure& failure) {
  Complain(Describe(failure));
  return kShardUsageOrOutput;
}

// The digest command's words for -p and -S: a command's path as given, or
// the omnisum beside this executable with the algorithm's name first.
bool ParallelCommand(const ShardOptions& options, std::vector<std::string>* command) {
  // The two forms place "--" differently: after a path it comes last, so that names follow it
  // directly, while omnisum takes the algorithm as its first word after "--" and the names after
  // that.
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
  // Keeps everything through the last slash: "/usr/bin/omnisum-shard" has it at 8, so nine
  // characters, "/usr/bin/", go before "omnisum". With no slash, npos + 1 wraps to 0 and the bare
  // name is left.
  const std::string program = self.value.substr(0, self.value.rfind('/') + 1) + "omnisum";
  // Tried before the tree is walked, since MakeManifestWithParallel calls this first; a missing
  // program costs no walk.
  if (access(program.c_str(), X_OK) != 0) {
    Complain("-p and -S run the omnisum beside omnisum-shard: " + program + ": " + Cause(errno) +
             "; or give -a a command's path");
    return false;
  }
  *command = {program, "--", options.algorithm};
  return true;
}

}  // namespace

PassedOver PassedOverFor(const Destination& destination) {
  // For standard output the default value is returned, as there is no file of ours to pass over.
  // For -o the file is known by device and inode rather than by name, so a temporary file that
  // lies inside the tree does not get a line in its own manifest.
  if (!destination.to_file) return {};
  return {true, destination.replacement.device, destination.replacement.inode};
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The result is a copy, so it does not depend on the
  // environment's storage.
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

int MakeManifestHere(const ShardOptions& options, const TreeOptions& tree_options, int root_fd,
                     Destination* destination) {
  // Must outlive the run: the sink below holds it by reference, and its `failure` is read after
  // the engine has returned.
  LineOutput lines;
  if (destination->to_file) {
    StartDirectLines(destination->replacement.fd, destination->replacement.temporary, &lines);
  } else {
    StartHeldLines(kHeldInMemory, TemporaryFolder(), &lines);
  }
  TreeSink sink;
  sink.take = [&lines](const DigestedFile& file) {
    // A file that could not be read has no line, as in one run.
    if (file.error != kNoError) return kNoError;
    // The whole line goes in before PassLines, which may write `pending` out at once. An error
    // returned from here ends the run as kSinkFailed.
    AppendManifestLine(file, &lines.pending);
    return PassLines(&lines);
  };
  sink.stop_requested = &InterruptArrived;
  const TreeRun run = DigestWithProgress(root_fd, tree_options, sink);
  switch (run.outcome) {
    case TreeOutcome::kDigested:
      break;
    case TreeOutcome::kStopRequested:
      AwaitInterrupt();
    case TreeOutcome::kSinkFailed:
      // PassLines has already kept the failed step and its cause in `lines.failure`, so the run's
      // own result is not needed for the message.
      return Failed(lines.failure);
    case TreeOutcome::kOutOfMemory:
      return kShardOutOfMemory;
    default:
      Complain(TreeFailureMessage(options.directory, tree_options, run));
      return StatusOfTree(run.outcome, false);
  }
  // Reached only when the whole tree was digested; until now standard output has received nothing.
  if (!destination->to_file) {
    if (FinishHeldLines(kStdout, "standard output", &lines) != kNoError) {
      return Failed(lines.failure);
    }
    return kShardSucceeded;
  }
  // PassLines writes only once enough is pending, so the last lines may still be in memory. They
  // must be in the file before FinishReplacement puts it in the target's place.
  if (FlushDirectLines(&lines) != kNoError) return Failed(lines.failure);
  const OutputFailure failure = FinishReplacement(&destination->replacement);
  if (IsFailure(failure)) return Failed(failure);
  return kShardSucceeded;
}

int MakeManifestWithParallel(const ShardOptions& options, const TreeOptions& tree_options,
                             int root_fd, Destination* destination) {
  ParallelPlan plan;
  // The walk gathers all names first, because the batch size depends on their number; parallel
  // then digests them, and its output is delivered only if the entire run succeeded.
  if (!ParallelCommand(options, &plan.command)) return kShardUsageOrOutput;
  std::vector<std::string> names;
  std::string path;
  const WalkFailure failure = WalkTree(root_fd, tree_options.walk, [&](const FoundFile& file) {
    path.assign(file.prefix).append(file.name);
    names.push_back(EscapePattern(path));
    return true;
  });
  // One folder that cannot be read ends the run here, before any job has started.
  if (failure.error != kNoError) {
    Complain(UnreadableFolderMessage(options.directory, failure.path, failure.error));
    return kShardWalkFailed;
  }
  // A tree without files is a success with an empty manifest: -o's target still gets replaced, by
  // an empty file, and parallel is not run.
  if (names.empty()) return Deliver(destination, 0, [](int) { return kNoError; });
  const unsigned jobs = tree_options.jobs;
  plan.jobs = jobs;
  plan.names = options.names;
  // Zero means that no batch size was given. The share is rounded up over four batches a job: 1000
  // names and 8 jobs give (1000 + 31) / 32 = 32 names a batch. `jobs` must not be 0, as it
  // divides.
  if (plan.names == 0) {
    // A few batches a job, so that the jobs end together.
    const std::size_t share = (names.size() + 4 * std::size_t{jobs} - 1) / (4 * std::size_t{jobs});
    // The upper bound matters for large trees: 100000 names and 8 jobs give a share of 3125, cut
    // to 1000, which makes 100 batches.
    plan.names = static_cast<unsigned>(std::clamp<std::size_t>(share, 1, 1000));
  }
  plan.logins = options.logins;
  plan.folder_fd = root_fd;
  // An open descriptor means nothing on another machine, so runs with logins also need the
  // folder's absolute path. A relative one is joined to the working folder: "photos" under "/data"
  // becomes "/data/photos".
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
  // The lines are already whole in memory, so their exact size is known before the first byte is
  // written.
  return Deliver(destination, outcome.lines.size(),
                 [&](int fd) { return WriteText(fd, outcome.lines); });
}

}  // namespace omnisum
