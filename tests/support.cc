/*
 * Starts a program as a child process and gathers what it writes and how it ends. Run does the
 * work: it builds the argument and environment arrays, opens three pipes, forks, arranges the
 * child's descriptors, folder and signal state, then serves the pipes with poll and reaps the
 * child. RunRemoved and WhyAnotherUserCannotEnter go through Run, the latter with the words of
 * AsAnotherUser as its prefix. LinkAs gives the executable found by OmnisumPath a further name.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "digest/digest.h"

extern char** environ;

namespace omnisum::testing_support {

std::string ExpectedHex(std::string_view algorithm, std::string_view bytes) {
  const Result<std::string> hex = StrHash(algorithm, bytes);
  return hex.error == kNoError ? hex.value : "<no digest>";
}

std::string OmnisumPath() {
  const char* moved = std::getenv("OMNISUM_TEST_EXECUTABLE");
  // A variable that is set but empty counts as unset.
  return moved != nullptr && moved[0] != '\0' ? moved : OMNISUM_BINARY;
}

std::vector<std::string> AsAnotherUser() {
  const std::string id = std::to_string(kAnotherUser);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

std::string WhyAnotherUserCannotEnter(const std::string& folder) {
  RunOptions options;
  options.prefix = AsAnotherUser();
  options.working_directory = "/";
  // The folder travels as $1, so the shell does not read its characters as syntax; the second "sh"
  // fills $0.
  const RunResult r = Run("sh", {"sh", "-c", "cd -- \"$1\"", "sh", folder}, options);
  if (r.status == 0) return "";
  std::string message = r.err.empty() ? "status " + std::to_string(r.status) : r.err;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return "user " + std::to_string(kAnotherUser) + " cannot enter " + folder + ": " + message;
}

std::string LinkAs(const std::string& directory, const std::string& name) {
  const std::string path = directory + "/" + name;
  // A leftover file of this name would make both link and copy_file fail.
  unlink(path.c_str());
  if (link(OmnisumPath().c_str(), path.c_str()) != 0) {
    // Another file system: a copy serves as well.
    std::filesystem::copy_file(OmnisumPath(), path);
  }
  chmod(path.c_str(), 0755);
  return path;
}

RunResult RunRemoved(const std::string& path, const std::vector<std::string>& argv,
                     const RunOptions& options) {
  // Not close-on-exec: the child starts the program through this descriptor.
  const int fd = open(path.c_str(), O_RDONLY);
  // The open descriptor keeps the file's contents alive once its name is gone. The child inherits
  // the same descriptor number, so options must leave standard_descriptors_only off, or it would
  // be closed before the start.
  if (fd < 0 || unlink(path.c_str()) != 0) throw std::runtime_error("cannot remove " + path);
  RunResult result = Run("/proc/self/fd/" + std::to_string(fd), argv, options);
  close(fd);
  return result;
}

RunResult Run(const std::string& program, const std::vector<std::string>& argv,
              const RunOptions& options) {
  // A program that ends without reading all its input must fail the write
  // here with EPIPE, not end the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  int err[2];
  // Close-on-exec keeps these ends out of the started program, while the dup2 copies on 0, 1 and 2
  // lack the flag and survive. A program that inherited in[1] would hold its own input open and
  // never see its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Behind a wrapper the program is named by its path, since the wrapper
  // looks it up and sets its first word itself.
  std::vector<std::string> words = options.prefix;
  words.insert(words.end(), argv.begin(), argv.end());
  // With the five words of AsAnotherUser in front, argv[0] sits at index 5 and gives way to the
  // program's path.
  if (!options.prefix.empty()) words[options.prefix.size()] = program;
  std::vector<char*> args;
  // The pointers lead into words, which must not change from here until exec.
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  std::vector<std::string> env_storage;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool overridden = false;
    for (const std::string& mine : options.environment) {
      // Names are compared with their equal sign, so "A=1" replaces "A=2" but leaves "AB=2" alone.
      overridden =
          overridden || mine.substr(0, mine.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
    }
    if (!overridden) env_storage.push_back(entry);
  }
  env_storage.insert(env_storage.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> env;
  for (std::string& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  const std::string target = options.prefix.empty() ? program : options.prefix[0];

  const pid_t child = fork();
  if (child == 0) {
    switch (options.stdin_kind) {
      case RunOptions::Stdin::kClosed:
        close(0);
        break;
      case RunOptions::Stdin::kFile:
      case RunOptions::Stdin::kNonBlockingFile:
        dup2(open(options.stdin_path.c_str(), O_RDONLY), 0);
        if (options.stdin_kind == RunOptions::Stdin::kNonBlockingFile) {
          fcntl(0, F_SETFL, O_NONBLOCK);
        }
        break;
      case RunOptions::Stdin::kPipe:
      case RunOptions::Stdin::kNonBlockingPipe:
        dup2(in[0], 0);
        if (options.stdin_kind == RunOptions::Stdin::kNonBlockingPipe) {
          fcntl(0, F_SETFL, O_NONBLOCK);
        }
        break;
    }
    switch (options.stdout_kind) {
      case RunOptions::Stdout::kClosed:
        close(1);
        break;
      case RunOptions::Stdout::kReaderGone: {
        int gone[2];
        if (pipe(gone) != 0) _exit(125);
        // With the read end closed, a write to descriptor 1 fails with EPIPE, or raises SIGPIPE
        // first where that signal is neither ignored nor blocked.
        close(gone[0]);
        dup2(gone[1], 1);
        break;
      }
      case RunOptions::Stdout::kFile:
        dup2(open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        break;
      case RunOptions::Stdout::kPipe:
        dup2(out[1], 1);
        break;
    }
    dup2(err[1], 2);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      _exit(126);
    }
    // Ignored signals and the signal mask both pass through exec, and the parent ignores SIGPIPE,
    // so the child has to set both explicitly.
    signal(SIGPIPE, options.sigpipe == RunOptions::Sigpipe::kIgnored ? SIG_IGN : SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(options.sigpipe == RunOptions::Sigpipe::kBlocked ? SIG_BLOCK : SIG_UNBLOCK, &set,
                nullptr);
    // This comes after the dup2 calls, which still need the higher descriptors. The loop stands in
    // where close_range fails.
    if (options.standard_descriptors_only && close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
    }
    if (options.prefix.empty()) {
      // execve takes the path as given, while execvpe looks the wrapper up in PATH.
      execve(program.c_str(), args.data(), env.data());
    } else {
      execvpe(target.c_str(), args.data(), env.data());
    }
    // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
    // the parent, which would otherwise take effect twice.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end itself, reading that pipe
  // would never reach its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feed the input and drain both outputs together, so that no pipe fills.
  RunResult result;
  std::size_t fed = 0;
  int to_child = in[1];
  if (options.input.empty()) {
    close(to_child);
    to_child = -1;
  } else {
    // POLLOUT promises room for some bytes, not for all. A blocking write of the rest could stall
    // here while the child is stuck on a full output pipe.
    fcntl(to_child, F_SETFL, O_NONBLOCK);
  }
  int from[2] = {out[0], err[0]};
  std::string* sink[2] = {&result.out, &result.err};
  char buffer[65536];
  while (from[0] >= 0 || from[1] >= 0 || to_child >= 0) {
    pollfd fds[3];
    int count = 0;
    for (int i = 0; i < 2; ++i) {
      if (from[i] >= 0) fds[count++] = {from[i], POLLIN, 0};
    }
    if (to_child >= 0) fds[count++] = {to_child, POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < count; ++k) {
      // Hang-ups and errors are reported without being asked for, so a closed pipe also gets
      // through to the read or write below.
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == to_child) {
        const ssize_t put = write(to_child, options.input.data() + fed, options.input.size() - fed);
        if (put > 0) fed += static_cast<std::size_t>(put);
        // A child that stops reading makes write fail, and the rest of the input is dropped.
        if (put < 0 || fed == options.input.size()) {
          close(to_child);
          to_child = -1;
        }
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[k].fd != from[i]) continue;
        const ssize_t got = read(from[i], buffer, sizeof buffer);
        if (got > 0) {
          sink[i]->append(buffer, static_cast<std::size_t>(got));
        } else {
          close(from[i]);
          from[i] = -1;
        }
      }
    }
  }
  // Waiting comes after the draining, since a child blocked on a full pipe would not exit.
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

}  // namespace omnisum::testing_support
