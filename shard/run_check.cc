// RunCheck: the manifest's start read before the tree is touched, the rest
// checked while the tree is digested as a manifest run does, and each file
// the tree engine hands over merged with the records; the report is held
// until the end.
#include "shard/run_check.h"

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

// The manifest as it is read: a regular file read in pieces, twice when its
// records are in path order (once to check it, once to merge it), or its
// bytes held in memory.
struct ManifestInput {
  int fd = kStdin;
  bool file = false;  // A regular file, of `size` bytes.
  std::uint64_t size = 0;
  RecordReader check;  // The file's first reading.
  Manifest held;       // Everything else.
  ManifestInput() = default;
  ManifestInput(const ManifestInput&) = delete;
  ManifestInput& operator=(const ManifestInput&) = delete;
  ~ManifestInput() {
    if (fd != kStdin) CloseDescriptor(fd);
  }
};

// Why a reading of the manifest stopped short, as a status after saying so;
// 0 when it did not.
int ReadingFailed(const ShardOptions& options, const RecordReader& reader) {
  if (reader.problem.line != 0) return Unusable(options, reader.problem);
  if (reader.error != kNoError) {
    Complain(Shown(options) + ": " + Cause(reader.error));
    return kCheckUnusableManifest;
  }
  if (!reader.changed.empty()) {
    Complain("the manifest " + reader.changed + " while it was read");
    return kCheckUnusableManifest;
  }
  return kShardSucceeded;
}

// Reads the whole regular file into `input->held`, as it was measured.
Error ReadWholeFile(ManifestInput* input) {
  std::string& text = input->held.text;
  text.resize(static_cast<std::size_t>(input->size));
  std::uint64_t done = 0;
  while (done < input->size) {
    const Result<std::size_t> piece =
        ReadAt(input->fd, text.data() + done, static_cast<std::size_t>(input->size - done), done);
    if (piece.error != kNoError) return piece.error;
    if (piece.value == 0) {
      input->check.changed = "shrank";
      return kNoError;
    }
    done += piece.value;
  }
  char more = 0;
  const Result<std::size_t> past = ReadAt(input->fd, &more, 1, done);
  if (past.error == kNoError && past.value != 0) input->check.changed = "grew";
  return past.error;
}

// The rest of the manifest's reading: a file's first reading to its end,
// then, when its records are out of order, the whole file held and sorted;
// or the bytes held parsed and sorted.
void ReadTheRest(AlgorithmName algorithm, ManifestInput* input) {
  if (!input->file) {
    input->check.problem = ParseManifest(algorithm, &input->held);
    return;
  }
  Record record;
  while (ReadRecord(&input->check, &record)) {
  }
  const RecordReader& check = input->check;
  if (check.in_order || check.problem.line != 0 || check.error != kNoError ||
      !check.changed.empty()) {
    return;
  }
  input->check.error = ReadWholeFile(input);
  if (input->check.error == kNoError && input->check.changed.empty()) {
    input->check.problem = ParseManifest(algorithm, &input->held);
  }
}

// Opens the manifest and reads as much as the walk must wait for: its first
// record, and whether its last line ends in a line feed (read whole where it
// does not, to name that line); a manifest that is no regular file is read
// whole. Yields 0, or the status after saying why it cannot be used.
int OpenManifest(const ShardOptions& options, ManifestInput* input, PassedOver* passed_over) {
  if (options.manifest != "-") {
    const Result<int> opened = OpenForReading(options.manifest);
    if (opened.error != kNoError) {
      Complain(Shown(options) + ": " + Cause(opened.error));
      return kCheckUnusableManifest;
    }
    input->fd = opened.value;
  }
  const Result<struct stat> status = StatDescriptor(input->fd);
  if (status.error == kNoError && S_ISREG(status.value.st_mode)) {
    *passed_over = {true, static_cast<std::uint64_t>(status.value.st_dev),
                    static_cast<std::uint64_t>(status.value.st_ino)};
    input->file = true;
    input->size = static_cast<std::uint64_t>(status.value.st_size);
    StartReading({}, input->fd, input->size, options.algorithm, &input->check);
    char last = '\n';
    if (input->size > 0) {
      const Result<std::size_t> got = ReadAt(input->fd, &last, 1, input->size - 1);
      if (got.error != kNoError) {
        Complain(Shown(options) + ": " + Cause(got.error));
        return kCheckUnusableManifest;
      }
    }
    if (last != '\n') {
      ReadTheRest(options.algorithm, input);
    } else {
      Record record;
      (void)ReadRecord(&input->check, &record);
    }
    return ReadingFailed(options, input->check);
  }
  ManifestProblem problem;
  if (const Error error = ReadManifestText(input->fd, options.algorithm, &input->held, &problem);
      error != kNoError) {
    Complain(Shown(options) + ": " + Cause(error));
    return kCheckUnusableManifest;
  }
  if (problem.line == 0 && !input->held.text.empty() && input->held.text.back() != '\n') {
    problem = ParseManifest(options.algorithm, &input->held);
  }
  if (problem.line != 0) return Unusable(options, problem);
  return kShardSucceeded;
}

// The rest of the manifest's reading, in a thread of its own while the tree
// is digested; joined on every way out, an exception's included.
struct ManifestParse {
  std::thread thread;
  bool out_of_memory = false;
  ManifestParse() = default;
  ManifestParse(const ManifestParse&) = delete;
  ManifestParse& operator=(const ManifestParse&) = delete;
  ~ManifestParse() {
    if (thread.joinable()) thread.join();
  }
};

void StartParse(const ShardOptions& options, ManifestInput* input, ManifestParse* parse) {
  const auto work = [&options, input, parse] {
    try {
      ReadTheRest(options.algorithm, input);
    } catch (const std::bad_alloc&) {
      parse->out_of_memory = true;
    }
  };
  try {
    parse->thread = std::thread(work);
  } catch (const std::system_error&) {
    work();
  }
}

// Waits for the parse; yields 0, or the status after saying why the
// manifest cannot be used.
int FinishParse(const ShardOptions& options, ManifestInput* input, ManifestParse* parse) {
  if (parse->thread.joinable()) parse->thread.join();
  if (parse->out_of_memory) throw std::bad_alloc();
  return ReadingFailed(options, input->check);
}

// Whether `path` names, below the folder open as `root_fd`, the file of
// `passed_over` as the walk meets it: each step a name (no "", "." or "..")
// and each folder on the way no symbolic link.
bool IsPassedOver(int root_fd, std::string_view path, const PassedOver& passed_over) {
  if (!passed_over.any || path.empty() || path.find('\0') != std::string_view::npos) return false;
  int folder = root_fd;
  bool below = true;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    const std::string name(path.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (name.empty() || name == "." || name == "..") {
      below = false;
      break;
    }
    if (slash == std::string_view::npos) {
      const Result<struct stat> status = StatBelow(folder, name.c_str());
      below = status.error == kNoError && S_ISREG(status.value.st_mode) &&
              static_cast<std::uint64_t>(status.value.st_dev) == passed_over.device &&
              static_cast<std::uint64_t>(status.value.st_ino) == passed_over.inode;
      break;
    }
    const Result<int> next = OpenDirectoryBelow(folder, name.c_str());
    if (folder != root_fd) CloseDescriptor(folder);
    if (next.error != kNoError) return false;
    folder = next.value;
    at = slash + 1;
  }
  if (folder != root_fd) CloseDescriptor(folder);
  return below;
}

}  // namespace

int RunCheck(const ShardOptions& options, TreeOptions tree_options) {
  ManifestInput input;
  // The manifest, when it lies in the tree, is no file of it: the walk passes
  // it over, and a record of it (made while it was empty) is not missing.
  PassedOver passed_over;
  if (const int status = OpenManifest(options, &input, &passed_over); status != kShardSucceeded) {
    return status;
  }
  ManifestParse parse;
  StartParse(options, &input, &parse);
  const Result<int> root = OpenDirectory(options.directory);
  if (root.error != kNoError) {
    const int status = FinishParse(options, &input, &parse);
    if (status != kShardSucceeded) return status;
    Complain(options.directory + ": " + Cause(root.error));
    return kCheckIncomplete;
  }
  tree_options.walk.passed_over = passed_over;
  // A folder it cannot read is a difference to report, and the check goes on.
  tree_options.walk.past_unreadable_folders = true;
  // What -x leaves out was not looked for: its records are not missing.
  tree_options.walk.yield_left_out = true;
  DifferenceCounts counts;
  LineOutput report_lines;
  StartHeldLines(kHeldInMemory, TemporaryFolder(), &report_lines);
  DifferenceReport report = [&](Difference kind, std::string_view path) {
    if (kind == Difference::kMissing && IsPassedOver(root.value, path, passed_over)) return;
    // A path that --exclude leaves out was not looked for: not missing.
    if (kind == Difference::kMissing && IsExcludedOrInside(options.exclusions, path)) return;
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
  // The files may come before the manifest's first reading has ended: the
  // first waits for it, and an unusable manifest stops the tree. A file in
  // path order is then read again beside the tree's files; anything else
  // was held and sorted.
  SortedRecords records;
  ManifestMerge merge;
  bool parse_awaited = false;
  int parse_status = kShardSucceeded;
  std::atomic<bool> unusable{false};
  const auto await_parse = [&] {
    if (parse_awaited) return;
    parse_awaited = true;
    parse_status = FinishParse(options, &input, &parse);
    if (parse_status != kShardSucceeded) {
      unusable.store(true);
      return;
    }
    if (input.file && input.check.in_order) {
      StartSortedFile(input.fd, input.size, options.algorithm, &records);
    } else {
      StartSorted(input.held, &records);
    }
    StartMerge(&records, options.listed_only, report, &merge);
  };
  TreeSink sink;
  sink.take = [&](const DigestedFile& tree_file) {
    await_parse();
    if (parse_status != kShardSucceeded) return kNoError;
    TakeDigested(&merge, tree_file);
    return PassLines(&report_lines);
  };
  sink.stop_requested = [&unusable] { return unusable.load() || InterruptArrived(); };
  const TreeRun run = DigestWithProgress(root.value, tree_options, sink);
  int status = kShardSucceeded;
  switch (run.outcome) {
    case TreeOutcome::kDigested:
      break;
    case TreeOutcome::kStopRequested:
      if (!unusable.load()) AwaitInterrupt();
      break;
    case TreeOutcome::kSinkFailed:
      CloseDescriptor(root.value);
      Complain(report_lines.failure.what + ": " + Cause(report_lines.failure.error));
      return kShardUsageOrOutput;
    case TreeOutcome::kOutOfMemory:
      CloseDescriptor(root.value);
      return kShardOutOfMemory;
    default:
      Complain(TreeFailureMessage(options.directory, tree_options, run));
      status = StatusOfTree(run.outcome, true);
      break;
  }
  // An unusable manifest is the first cause.
  await_parse();
  if (parse_status == kShardSucceeded && status == kShardSucceeded) FinishMerge(&merge);
  CloseDescriptor(root.value);
  if (parse_status != kShardSucceeded) return parse_status;
  if (status != kShardSucceeded) return status;
  // The file read again must be as it was, and still of its size, before
  // anything is printed.
  if (input.file && records.reader.changed.empty()) {
    const Result<struct stat> now = StatDescriptor(input.fd);
    const auto size = static_cast<std::uint64_t>(now.value.st_size);
    if (now.error == kNoError && size != input.size) {
      records.reader.changed = size < input.size ? "shrank" : "grew";
    }
  }
  if (const int read = ReadingFailed(options, records.reader); read != kShardSucceeded) {
    return read;
  }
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
