// RunParallel: fork, a new process group, exec; the names go in through a
// pipe from a thread of their own while this thread reads the lines.
#include "shard/parallel_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "base/sys_io.h"
#include "shard/interrupts.h"

// Runs GNU parallel as a child process and collects what it prints into one string. RunParallel
// builds the argument and environment arrays before the fork, so that the child has only its
// signals, folder and descriptors to set before exec. Names go in through one pipe, each ended by
// a NUL, while the output comes back through another. Feeding and reading at the same time keeps
// two full pipes from blocking both sides. Lines are handed back only when the child, the reading
// and the feeding all succeeded.
extern char** environ;

namespace omnisum {
namespace {

// The "=" ends each entry so that a prefix match covers a whole variable name: "ENV=" drops ENV=x
// but keeps ENVIRONMENT=x.
constexpr const char* kDropped[] = {"PARALLEL=", "POSIXLY_CORRECT=", "ENV=",  "BASH_ENV=",
                                    "CDPATH=",   "LC_ALL=",          "LANG=", "LANGUAGE="};

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool drop = false;
    for (const char* prefix : kDropped) {
      drop = drop || std::strncmp(*entry, prefix, std::strlen(prefix)) == 0;
    }
    if (!drop) kept.emplace_back(*entry);
  }
  // LC_ALL outranks any other LC_ variable that was kept, and the inherited one is gone, so the
  // list holds it once.
  kept.emplace_back("LC_ALL=C");
  return kept;
}

// The path of `program` found on PATH, or "" when there is none.
std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    // At the last folder `colon` is npos and substr takes all that is left, so that folder is
    // tried too before the loop gives up.
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";
    std::string candidate = folder;
    candidate.append("/").append(program);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// The pointers lead into the strings' own buffers, so `words` must outlive the result and stay
// unchanged. The null pointer at the end is what execve stops at.
std::vector<char*> Pointers(std::vector<std::string>* words) {
  std::vector<char*> pointers;
  for (std::string& word : *words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, before exec: only calls that are safe after fork.
[[noreturn]] void StartChild(int folder_fd, int input, int output, const char* path,
                             char* const* argv, char* const* envp) {
  (void)setpgid(0, 0);
  // Blocked and ignored signals survive exec, so parallel and its jobs would inherit them from
  // this process.
  sigset_t all;
  sigfillset(&all);
  (void)signal(SIGXFSZ, SIG_DFL);
  (void)signal(SIGPIPE, SIG_DFL);
  (void)pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
  // _exit skips the exit handlers and the stdio buffers copied from the parent; 127 is the status
  // a shell gives for a command it cannot find.
  if (fchdir(folder_fd) != 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(127);
  execve(path, argv, envp);
  _exit(127);
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) {
    return "parallel was killed by signal " + std::to_string(WTERMSIG(status));
  }
  return "parallel exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string EscapePattern(const std::string& name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (const char c : name) {
    // The backslash needs escaping as well, or one in a name would escape the character after it:
    // a[1]* becomes a\[1\]\*.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

ParallelOutcome RunParallel(const ParallelPlan& plan,
                            const std::vector<std::string>& escaped_names) {
  ParallelOutcome outcome;
  const std::string parallel = FindOnPath("parallel");
  if (parallel.empty()) {
    outcome.failure = "-p and -S need GNU parallel (apt-get install parallel)";
    outcome.status = 2;
    return outcome;
  }
  // NUL-separated input, quoted command words, output in input order. With jobs 4 and names 100
  // this reads "parallel -0 -q -k -j 4 -n 100", and the command must come after every option.
  std::vector<std::string> words = {"parallel", "-0",
                                    "-q",       "-k",
                                    "-j",       std::to_string(plan.jobs),
                                    "-n",       std::to_string(plan.names)};
  if (!plan.logins.empty()) {
    words.insert(words.end(), {"-S", plan.logins, "--wd", plan.folder});
  }
  words.insert(words.end(), plan.command.begin(), plan.command.end());
  std::vector<std::string> environment = ChildEnvironment();
  const std::vector<char*> argv = Pointers(&words);
  const std::vector<char*> envp = Pointers(&environment);
  int input[2];
  int output[2];
  if (pipe(input) != 0) return {{}, std::string("a pipe: ") + std::strerror(errno), 2};
  if (pipe(output) != 0) {
    // Saved first, since closing the descriptors may change errno.
    const Error error = errno;
    CloseDescriptor(input[0]);
    CloseDescriptor(input[1]);
    return {{}, std::string("a pipe: ") + std::strerror(error), 2};
  }
  // The child must not keep these ends through exec: with its own copy of input[1] open, parallel
  // would never see the end of the names.
  for (const int fd : {input[1], output[0]}) (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  pid_t child = -1;
  Error fork_error = kNoError;
  // The fork and KillOnInterrupt share one section, so that no interrupt falls between them while
  // the child is still unregistered.
  WithoutInterrupts([&] {
    child = fork();
    if (child == 0) {
      StartChild(plan.folder_fd, input[0], output[1], parallel.c_str(), argv.data(), envp.data());
    }
    if (child < 0) {
      fork_error = errno;
    } else {
      // The child may not yet have made its group; this makes it either way.
      (void)setpgid(child, child);
      KillOnInterrupt(child);
    }
  });
  // These copies must go: with output[1] open here the reading below would never meet its end, and
  // with input[0] open a write to a dead parallel could wait forever.
  CloseDescriptor(input[0]);
  CloseDescriptor(output[1]);
  if (child < 0) {
    CloseDescriptor(input[1]);
    CloseDescriptor(output[0]);
    return {{}, std::string("starting parallel: ") + std::strerror(fork_error), 2};
  }
  // Written by the feeder and read here only after the join, so it needs no lock.
  Error feed_error = kNoError;
  std::thread feeder;
  const auto feed = [&] {
    std::string batch;
    for (const std::string& name : escaped_names) {
      batch.append(name).push_back('\0');
      // Short names are gathered into writes of 64 KiB or a little more, as the name that crosses
      // the limit goes in whole.
      if (batch.size() >= (1 << 16)) {
        if ((feed_error = WriteToPipe(input[1], batch)) != kNoError) break;
        batch.clear();
      }
    }
    if (feed_error == kNoError && !batch.empty()) feed_error = WriteToPipe(input[1], batch);
    // Reached after a failed write too; closing is what tells parallel that no more names come.
    CloseDescriptor(input[1]);
  };
  try {
    feeder = std::thread(feed);
  } catch (const std::system_error&) {
    feed();  // Names that fit the pipe go in at once; more would wait for the reader.
  }
  Error read_error = kNoError;
  char buffer[1 << 16];
  for (;;) {
    const Result<std::size_t> got = ReadSome(output[0], buffer, sizeof buffer);
    if (got.error != kNoError) {
      read_error = got.error;
      break;
    }
    if (got.value == 0) break;
    outcome.lines.append(buffer, got.value);
  }
  // Closed before the join: if reading stopped on an error, parallel's further writes fail instead
  // of waiting, so it can end and release a feeder blocked on a full pipe.
  CloseDescriptor(output[0]);
  if (feeder.joinable()) feeder.join();
  int status = 0;
  const pid_t waited = RetryInterrupted(pid_t{-1}, [&] { return waitpid(child, &status, 0); });
  WithoutInterrupts([] { KillOnInterrupt(0); });
  // The child's own failure is named before a pipe's, since a parallel that ends early also makes
  // the feeding fail.
  if (waited != child) {
    outcome.failure = std::string("waiting for parallel: ") + std::strerror(errno);
    outcome.status = 2;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.failure = Describe(status);
    // The shell's convention: a child killed by signal 9 gives 137.
    outcome.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  } else if (read_error != kNoError) {
    outcome.failure = std::string("reading parallel's output: ") + std::strerror(read_error);
    outcome.status = 2;
  } else if (feed_error != kNoError) {
    outcome.failure = std::string("handing parallel the names: ") + std::strerror(feed_error);
    outcome.status = 2;
  }
  // Part of the output never goes out beside a failure.
  if (!outcome.failure.empty()) outcome.lines.clear();
  return outcome;
}

}  // namespace omnisum
