// RunCheck: the manifest read and parsed before the tree is touched, the
// tree digested as a manifest run does, then the report written in pieces.
#include "shard/run_check.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "base/sys_io.h"
#include "shard/digest_with_progress.h"
#include "shard/exit_status.h"
#include "shard/interrupts.h"
#include "shard/line_output.h"
#include "shard/make_manifest.h"
#include "shard/manifest_check.h"
#include "shard/manifest_records.h"
#include "shard/messages.h"
#include "tree/exclusion.h"
#include "tree/tree_digest.h"

namespace omnisum {
namespace {

// The name that messages give the manifest.
std::string Shown(const ShardOptions& options) {
  return options.manifest == "-" ? "standard input" : options.manifest;
}

int Unusable(const ShardOptions& options, const ManifestProblem& problem) {
  Complain(Shown(options) + ": line " + std::to_string(problem.line) + ": " + problem.why);
  return kCheckUnusableManifest;
}

// A mapped manifest that shrinks under the run faults past its new end: the
// run ends as for a manifest it cannot use, saying so, not by the fault.
void EndOnShrunkManifest(int /*signal_number*/) {
  constexpr char kMessage[] = "\nomnisum-shard: the manifest shrank while it was read\n";
  // Only write and poll, which a signal handler may call.
  (void)WriteText(kStderr, std::string_view(kMessage, sizeof kMessage - 1));
  _exit(kCheckUnusableManifest);
}

void CatchShrunkManifest() {
  struct sigaction action = {};
  action.sa_handler = &EndOnShrunkManifest;
  sigemptyset(&action.sa_mask);
  (void)sigaction(SIGBUS, &action, nullptr);
}

// Reads the manifest; yields 0, or the status after saying why it cannot.
int LoadManifest(const ShardOptions& options, Manifest* manifest, PassedOver* file) {
  int fd = kStdin;
  if (options.manifest != "-") {
    const Result<int> opened = OpenForReading(options.manifest);
    if (opened.error != kNoError) {
      Complain(Shown(options) + ": " + Cause(opened.error));
      return kCheckUnusableManifest;
    }
    fd = opened.value;
  }
  const Result<struct stat> status = StatDescriptor(fd);
  if (status.error == kNoError && S_ISREG(status.value.st_mode)) {
    *file = {true, static_cast<std::uint64_t>(status.value.st_dev),
             static_cast<std::uint64_t>(status.value.st_ino)};
  }
  CatchShrunkManifest();
  const Error error = ReadManifestText(fd, manifest);
  if (fd != kStdin) CloseDescriptor(fd);
  if (error != kNoError) {
    Complain(Shown(options) + ": " + Cause(error));
    return kCheckUnusableManifest;
  }
  return kShardSucceeded;
}

// The manifest's parse, in a thread of its own while the tree is digested;
// joined on every way out, an exception's included.
struct ManifestParse {
  std::thread thread;
  ManifestProblem problem;
  bool out_of_memory = false;
  ManifestParse() = default;
  ManifestParse(const ManifestParse&) = delete;
  ManifestParse& operator=(const ManifestParse&) = delete;
  ~ManifestParse() {
    if (thread.joinable()) thread.join();
  }
};

// Parses the manifest. Its first line, and that its last ends in a line
// feed, are checked at once, so that the usual mistakes (another algorithm,
// no manifest, one cut short) end the run before the walk; the rest is
// parsed in a thread while the tree is digested (or at once, without one).
// Yields 0, or the status after saying why the manifest cannot be used.
int StartParse(const ShardOptions& options, Manifest* manifest, ManifestParse* parse) {
  const std::string_view text = manifest->text;
  ManifestProblem problem;
  if (!text.empty() && text.back() != '\n') {
    problem = ParseManifest(options.algorithm, manifest);
  } else if (!text.empty()) {
    Manifest first;
    first.text = text.substr(0, text.find('\n') + 1);
    problem = ParseManifest(options.algorithm, &first);
  }
  if (problem.line != 0) return Unusable(options, problem);
  try {
    parse->thread = std::thread([&options, manifest, parse] {
      try {
        parse->problem = ParseManifest(options.algorithm, manifest);
      } catch (const std::bad_alloc&) {
        parse->out_of_memory = true;
      }
    });
  } catch (const std::system_error&) {
    parse->problem = ParseManifest(options.algorithm, manifest);
  }
  return kShardSucceeded;
}

// Waits for the parse; yields 0, or the status after saying why the
// manifest cannot be used.
int FinishParse(const ShardOptions& options, ManifestParse* parse) {
  if (parse->thread.joinable()) parse->thread.join();
  if (parse->out_of_memory) throw std::bad_alloc();
  if (parse->problem.line != 0) return Unusable(options, parse->problem);
  return kShardSucceeded;
}

}  // namespace

int RunCheck(const ShardOptions& options, TreeOptions tree_options) {
  Manifest manifest;
  // The manifest, when it lies in the tree, is no file of it: the walk passes
  // it over, and a record of it (made while it was empty) is not missing.
  PassedOver file;
  if (const int status = LoadManifest(options, &manifest, &file); status != kShardSucceeded) {
    return status;
  }
  ManifestParse parse;
  if (const int status = StartParse(options, &manifest, &parse); status != kShardSucceeded) {
    return status;
  }
  const Result<int> root = OpenDirectory(options.directory);
  if (root.error != kNoError) {
    const int status = FinishParse(options, &parse);
    if (status != kShardSucceeded) return status;
    Complain(options.directory + ": " + Cause(root.error));
    return kCheckIncomplete;
  }
  tree_options.walk.passed_over = file;
  DifferenceCounts counts;
  LineOutput report_lines;
  StartHeldLines(kHeldInMemory, TemporaryFolder(), &report_lines);
  const DifferenceReport report = [&](Difference kind, std::string_view path) {
    // A path that --exclude leaves out was not looked for: not missing.
    if (kind == Difference::kMissing && IsExcludedOrInside(options.exclusions, path)) return;
    if (kind == Difference::kMissing && file.any) {
      const Result<struct stat> status = StatBelow(root.value, std::string(path).c_str());
      if (status.error == kNoError &&
          static_cast<std::uint64_t>(status.value.st_dev) == file.device &&
          static_cast<std::uint64_t>(status.value.st_ino) == file.inode) {
        return;
      }
    }
    switch (kind) {
      case Difference::kChanged:
        ++counts.changed;
        break;
      case Difference::kMissing:
        ++counts.missing;
        break;
      case Difference::kNew:
        ++counts.added;
        break;
      case Difference::kUnreadable:
        ++counts.unreadable;
        break;
    }
    AppendReportLine(kind, path, &report_lines.pending);
  };
  // The files may come before the parse has ended: the first waits for it,
  // and an unusable manifest stops the tree.
  ManifestComparison comparison;
  bool parse_awaited = false;
  int parse_status = kShardSucceeded;
  std::atomic<bool> unusable{false};
  const auto await_parse = [&] {
    if (parse_awaited) return;
    parse_awaited = true;
    parse_status = FinishParse(options, &parse);
    if (parse_status == kShardSucceeded) {
      StartComparison(manifest, &comparison);
    } else {
      unusable.store(true);
    }
  };
  TreeSink sink;
  sink.take = [&](const DigestedFile& tree_file) {
    await_parse();
    if (parse_status != kShardSucceeded) return kNoError;
    CompareFile(tree_file, report, &comparison);
    return PassLines(&report_lines);
  };
  sink.stop_requested = [&unusable] { return unusable.load() || InterruptArrived(); };
  const TreeRun run = DigestWithProgress(root.value, tree_options, sink);
  CloseDescriptor(root.value);
  int status = kShardSucceeded;
  switch (run.outcome) {
    case TreeOutcome::kDigested:
      break;
    case TreeOutcome::kStopRequested:
      if (!unusable.load()) AwaitInterrupt();
      break;
    case TreeOutcome::kSinkFailed:
      Complain(report_lines.failure.what + ": " + Cause(report_lines.failure.error));
      return kShardUsageOrOutput;
    case TreeOutcome::kOutOfMemory:
      return kShardOutOfMemory;
    default:
      Complain(TreeFailureMessage(options.directory, tree_options, run));
      status = StatusOfTree(run.outcome, true);
      break;
  }
  // An unusable manifest is the first cause.
  await_parse();
  if (parse_status != kShardSucceeded) return parse_status;
  if (status != kShardSucceeded) return status;
  FinishComparison(report, &comparison);
  if (PassLines(&report_lines) != kNoError ||
      FinishHeldLines(kStdout, "standard output", &report_lines) != kNoError) {
    Complain(report_lines.failure.what + ": " + Cause(report_lines.failure.error));
    return kShardUsageOrOutput;
  }
  if (counts.changed + counts.missing + counts.added + counts.unreadable == 0) {
    return kShardSucceeded;
  }
  Complain(SummaryText(counts));
  return kCheckDiffers;
}

}  // namespace omnisum
