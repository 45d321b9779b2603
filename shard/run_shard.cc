// RunShard: the options, the tree opened, and the run dispatched: a check,
// or a manifest made here or through GNU parallel.
#include "shard/run_shard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/sys_io.h"
#include "shard/exit_status.h"
#include "shard/interrupts.h"
#include "shard/make_manifest.h"
#include "shard/messages.h"
#include "shard/options.h"
#include "shard/replacement_file.h"
#include "shard/run_check.h"
#include "tree/tree_options.h"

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

}  // namespace

int RunShard(int argc, char** argv) {
  IgnoreFileSizeSignal();
  HoldStandardDescriptors();
  const mode_t umask_now = umask(0);
  umask(umask_now);
  if (const Error error = WatchInterrupts(); error != kNoError) {
    Complain("starting the thread that waits for signals: " + Cause(error));
    return kShardOutOfMemory;
  }
  const ParsedShardOptions parsed = ParseShardOptions(argc, argv);
  const ShardOptions& options = parsed.options;
  if (options.help || options.version) {
    if (const Error error = WriteText(kStdout, options.help ? ShardUsage() : ShardVersion());
        error != kNoError) {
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
  TreeOptions tree_options = TreeOptionsFor(options, !options.quiet && isatty(kStderr) == 1);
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
    if (IsFailure(failure)) {
      Complain(Describe(failure));
      CloseDescriptor(root.value);
      return kShardUsageOrOutput;
    }
    destination.to_file = true;
  }
  tree_options.walk.passed_over = PassedOverFor(destination);
  if (destination.to_file && destination.replacement.replaces) {
    tree_options.walk.replaced = {true, destination.replacement.old_device,
                                  destination.replacement.old_inode};
  }
  const int status = options.use_parallel
                         ? MakeManifestWithParallel(options, tree_options, root.value, &destination)
                         : MakeManifestHere(options, tree_options, root.value, &destination);
  if (destination.to_file && destination.replacement.fd >= 0) {
    AbandonReplacement(&destination.replacement);
  }
  CloseDescriptor(root.value);
  return status;
}

}  // namespace omnisum
