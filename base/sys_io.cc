// The system-call wrappers of base/sys_io.h: interrupted calls repeated,
// partial writes continued, EAGAIN waited on, SIGPIPE delivered.
#include "base/sys_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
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

// Waits until `fd` is ready for `events`. A wait that fails (a descriptor
// limit of 0 makes poll refuse even one entry) is not repeated: waiting again
// could only fail again, at once.
Error WaitFor(int fd, decltype(pollfd::events) events) {
  pollfd entry{fd, events, 0};
  return RetryInterrupted(-1, [&] { return poll(&entry, 1, -1); }) < 0 ? errno : kNoError;
}

// The descriptor that `open` with `flags` gives.
Result<int> Open(const std::string& path, int flags) {
  const int fd = RetryInterrupted(-1, [&] { return open(path.c_str(), flags); });
  if (fd < 0) return {-1, errno};
  return {fd, kNoError};
}

// The status that `query` (fstat, stat or lstat over its argument) fills.
template <typename Query>
Result<struct stat> Status(Query query) {
  Result<struct stat> status;
  if (RetryInterrupted(-1, [&] { return query(&status.value); }) != 0) status.error = errno;
  return status;
}

}  // namespace

Result<int> OpenForReading(const std::string& path) {
  return Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

Result<int> OpenDirectory(const std::string& path) {
  return Open(path, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
}

Result<std::size_t> ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = RetryInterrupted(ssize_t{-1}, [&] { return read(fd, buffer, size); });
    if (got >= 0) return {static_cast<std::size_t>(got), kNoError};
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
    if (const Error error = WaitFor(fd, POLLIN); error != kNoError) return {0, error};
  }
}

Result<std::size_t> ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  const ssize_t got = RetryInterrupted(
      ssize_t{-1}, [&] { return pread(fd, buffer, size, static_cast<off_t>(offset)); });
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), kNoError};
}

Result<std::size_t> ReadNoWait(int fd, void* buffer, std::size_t size) {
  const ssize_t got = RetryInterrupted(ssize_t{-1}, [&] { return read(fd, buffer, size); });
  if (got >= 0) return {static_cast<std::size_t>(got), kNoError};
  return {0, errno == EWOULDBLOCK ? EAGAIN : errno};
}

namespace {

// Writes `text` whole as WriteText does; `broken_pipe_kills` says whether a
// reader that has gone ends the process or is the failure EPIPE.
Error WriteWhole(int fd, std::string_view text, bool broken_pipe_kills) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t put = RetryInterrupted(ssize_t{-1}, [&] { return write(fd, next, left); });
    if (put > 0) {
      next += put;
      left -= static_cast<std::size_t>(put);
      continue;
    }
    // write yields 0 only for a request of 0 bytes, which this loop never makes.
    if (put == 0) return EIO;
    if (errno == EPIPE && broken_pipe_kills) DieOfBrokenPipe();
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (const Error error = WaitFor(fd, POLLOUT); error != kNoError) return error;
  }
  return kNoError;
}

}  // namespace

Error WriteText(int fd, std::string_view text) { return WriteWhole(fd, text, true); }

Error WriteToPipe(int fd, std::string_view text) { return WriteWhole(fd, text, false); }

Result<int> OpenFileBelow(int directory_fd, const char* path) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  const int fd = RetryInterrupted(-1, [&] { return openat(directory_fd, path, flags); });
  if (fd < 0) return {-1, errno};
  return {fd, kNoError};
}

Result<int> OpenDirectoryBelow(int directory_fd, const char* name) {
  const int flags = O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW;
  const int fd = RetryInterrupted(-1, [&] { return openat(directory_fd, name, flags); });
  if (fd < 0) return {-1, errno};
  return {fd, kNoError};
}

Result<struct stat> StatBelow(int directory_fd, const char* name) {
  return Status([&](struct stat* status) {
    return fstatat(directory_fd, name, status, AT_SYMLINK_NOFOLLOW);
  });
}

void IgnoreFileSizeSignal() { (void)signal(SIGXFSZ, SIG_IGN); }

Result<struct stat> StatDescriptor(int fd) {
  return Status([&](struct stat* status) { return fstat(fd, status); });
}

Result<struct stat> StatPath(const std::string& path) {
  return Status([&](struct stat* status) { return stat(path.c_str(), status); });
}

Result<struct stat> StatLink(const std::string& path) {
  return Status([&](struct stat* status) { return lstat(path.c_str(), status); });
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

bool IsOutOfDescriptors(Error error) { return error == EMFILE || error == ENFILE; }

Result<int> OpenDirectoryHandle(const std::string& path) {
  return Open(path, kHandle | O_CLOEXEC | O_DIRECTORY);
}

Result<int> OpenFileHandle(const std::string& path) { return Open(path, kHandle | O_CLOEXEC); }

Error MakeHardLinkIn(const std::string& existing, bool follow, int directory_fd,
                     const std::string& name) {
  const int flags = follow ? AT_SYMLINK_FOLLOW : 0;
  const int made = RetryInterrupted(-1, [&] {
    return linkat(kNoDirectoryHandle, existing.c_str(), directory_fd, name.c_str(), flags);
  });
  return made == 0 ? kNoError : errno;
}

bool StartIsCached(int fd) {
#if defined(RWF_NOWAIT)
  unsigned char byte = 0;
  iovec piece{&byte, 1};
  const ssize_t got =
      RetryInterrupted(ssize_t{-1}, [&] { return preadv2(fd, &piece, 1, 0, RWF_NOWAIT); });
  return got >= 0 || errno != EAGAIN;
#else
  (void)fd;
  return true;
#endif
}

#if defined(POSIX_FADV_SEQUENTIAL)
void AdviseSequential(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }
#else
void AdviseSequential(int) {}
#endif

Result<const char*> MapFile(int fd, std::size_t size) {
  int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
  flags |= MAP_POPULATE;
#endif
  void* address = mmap(nullptr, size, PROT_READ, flags, fd, 0);
  if (address == MAP_FAILED) return {nullptr, errno};
  return {static_cast<const char*>(address), kNoError};
}

void Unmap(const char* address, std::size_t size) { munmap(const_cast<char*>(address), size); }

void CloseDescriptor(int fd) { close(fd); }

Result<std::string> SystemWorkingDirectory() {
  // A working directory may be far longer than PATH_MAX (the C library then
  // walks up to the root itself), so the buffer grows while it is too small
  // (ERANGE), up to a size no real path comes near.
  constexpr std::size_t kLargest = std::size_t{PATH_MAX} << 8;
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      return {std::string(buffer.data()), kNoError};
    }
    if (errno != ERANGE || buffer.size() >= kLargest) return {{}, errno};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace omnisum
