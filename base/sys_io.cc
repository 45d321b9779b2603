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

void WaitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenDirectory(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = read(fd, buffer, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitReadable(fd);
      continue;
    }
    return -1;
  }
}

void WriteText(int fd, std::string_view text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t put = write(fd, next, left);
    if (put > 0) {
      next += put;
      left -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EPIPE) DieOfBrokenPipe();
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd, POLLOUT, 0};
      while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
      }
      continue;
    }
    return;
  }
}

bool StatDescriptor(int fd, struct stat* status) {
  int rc;
  do {
    rc = fstat(fd, status);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool StatPath(const std::string& path, struct stat* status) {
  int rc;
  do {
    rc = stat(path.c_str(), status);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool StatLink(const std::string& path, struct stat* status) {
  int rc;
  do {
    rc = lstat(path.c_str(), status);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool MakeHardLink(const std::string& existing, const std::string& new_path) {
  int rc;
  do {
    rc = link(existing.c_str(), new_path.c_str());
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

void AdviseSequential(int fd) {
#if defined(POSIX_FADV_SEQUENTIAL)
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)fd;
#endif
}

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
