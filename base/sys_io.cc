// The system-call wrappers of base/sys_io.h: interrupted calls repeated,
// partial writes continued, EAGAIN waited on, SIGPIPE delivered.
#include "base/sys_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace omnisum {
namespace {

// The reader of the pipe has gone: die as a filter should, even when the
// caller started us with SIGPIPE ignored or blocked.
[[noreturn]] void DieOfBrokenPipe() {
  (void)signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  (void)raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // Not reached: the signal is fatal now.
}

// Waits until `fd` is ready for `events`. Yields false, with errno set, when
// the wait itself fails (a descriptor limit of 0 makes poll refuse even one
// entry): waiting again could only fail again, at once.
bool WaitFor(int fd, decltype(pollfd::events) events) {
  pollfd entry{fd, events, 0};
  return RetryInterrupted(-1, [&] { return poll(&entry, 1, -1); }) >= 0;
}

}  // namespace

int OpenForReading(const std::string& path) {
  return RetryInterrupted(-1, [&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
}

int OpenDirectory(const std::string& path) {
  return RetryInterrupted(-1,
                          [&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY); });
}

ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = RetryInterrupted(ssize_t{-1}, [&] { return read(fd, buffer, size); });
    if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return got;
    if (!WaitFor(fd, POLLIN)) return -1;
  }
}

void WriteText(int fd, std::string_view text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t put = RetryInterrupted(ssize_t{-1}, [&] { return write(fd, next, left); });
    if (put > 0) {
      next += put;
      left -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EPIPE) DieOfBrokenPipe();
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT)) continue;
    return;
  }
}

bool StatDescriptor(int fd, struct stat* status) {
  return RetryInterrupted(-1, [&] { return fstat(fd, status); }) == 0;
}

bool StatPath(const std::string& path, struct stat* status) {
  return RetryInterrupted(-1, [&] { return stat(path.c_str(), status); }) == 0;
}

bool StatLink(const std::string& path, struct stat* status) {
  return RetryInterrupted(-1, [&] { return lstat(path.c_str(), status); }) == 0;
}

namespace {

#if defined(O_PATH)
constexpr int kHandle = O_PATH;
#elif defined(O_SEARCH)
constexpr int kHandle = O_SEARCH;
#else
constexpr int kHandle = O_RDONLY;
#endif

}  // namespace

int OpenDirectoryHandle(const std::string& path) {
  return RetryInterrupted(-1,
                          [&] { return open(path.c_str(), kHandle | O_CLOEXEC | O_DIRECTORY); });
}

int OpenFileHandle(const std::string& path) {
  return RetryInterrupted(-1, [&] { return open(path.c_str(), kHandle | O_CLOEXEC); });
}

bool MakeHardLinkIn(const std::string& existing, bool follow, int directory_fd,
                    const std::string& name) {
  const int flags = follow ? AT_SYMLINK_FOLLOW : 0;
  return RetryInterrupted(-1, [&] {
           return linkat(AT_FDCWD, existing.c_str(), directory_fd, name.c_str(), flags);
         }) == 0;
}

#if defined(POSIX_FADV_SEQUENTIAL)
void AdviseSequential(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }
#else
void AdviseSequential(int) {}
#endif

void CloseDescriptor(int fd) { close(fd); }

bool SystemWorkingDirectory(std::string* path) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      path->assign(buffer.data());
      return true;
    }
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace omnisum
