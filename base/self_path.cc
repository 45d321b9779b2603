// RunningExecutablePath for each system: /proc/self/exe on Linux, sysctl on
// the BSDs, proc_pidpath on macOS.
#include "base/self_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#if defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif
#if defined(__APPLE__)
#include <libproc.h>
#endif

#include "base/sys_io.h"

namespace omnisum {
namespace {

#if defined(__linux__)
// The kernel keeps the name through which the file was executed, so a hard
// link reports its own name. It renders the record into a buffer of PATH_MAX
// bytes, ending in a NUL, and refuses a longer path (ENAMETOOLONG): one
// buffer of that size always holds the answer, and a longer path is a failed
// query, never a reason to ask again.
Result<std::string> QueryPath() {
  char buffer[PATH_MAX];
  const ssize_t got = RetryInterrupted(
      ssize_t{-1}, [&] { return readlink("/proc/self/exe", buffer, sizeof buffer); });
  if (got < 0) return {{}, errno};
  // A full buffer may hold a cut path: no system of this kind gives one.
  if (static_cast<std::size_t>(got) == sizeof buffer) return {{}, ENAMETOOLONG};
  return {std::string(buffer, static_cast<std::size_t>(got)), kNoError};
}
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
Result<std::string> QueryPath() {
#if defined(__NetBSD__)
  int mib[4] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  std::size_t size = 0;
  if (sysctl(mib, 4, nullptr, &size, nullptr, 0) != 0) return {{}, errno};
  if (size == 0) return {{}, ENOENT};
  std::vector<char> buffer(size);
  if (sysctl(mib, 4, buffer.data(), &size, nullptr, 0) != 0) return {{}, errno};
  // The record ends in a NUL, which is not part of the path.
  while (size > 0 && buffer[size - 1] == '\0') --size;
  return {std::string(buffer.data(), size), kNoError};
}
#elif defined(__APPLE__)
Result<std::string> QueryPath() {
  std::vector<char> buffer(PROC_PIDPATHINFO_MAXSIZE);
  int got = proc_pidpath(getpid(), buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (got <= 0) return {{}, errno != 0 ? errno : ENOENT};
  return {std::string(buffer.data(), static_cast<std::size_t>(got)), kNoError};
}
#else
Result<std::string> QueryPath() { return {{}, ENOSYS}; }
#endif

}  // namespace

Result<std::string> RunningExecutablePath() { return QueryPath(); }

#if defined(__linux__)
namespace {

constexpr std::string_view kSelfLink = "/proc/self/exe";
constexpr std::string_view kDeletedNote = " (deleted)";

// The running file is reached through a descriptor that opening the kernel's
// link gives, not through the link itself: under an emulator such as
// qemu-user the link leads to the emulator, while opening it gives the
// program the emulator runs.
Result<int> OpenRunningFile() { return OpenFileHandle(std::string(kSelfLink)); }

// Yields true when the note " (deleted)" that `path` ends in is known to be
// the system's: the path names nothing, or another file than the one the
// process runs, or the running file has no name left (a link count of 0,
// which only a removed name gives, also where the path cannot be examined).
// False when the path names the running file, and also when that cannot be
// told: no descriptor to spare, or a path that cannot be examined (no
// permission) while the running file still has a name. The path comes first,
// so that a removed start name, the usual case, is told without a descriptor.
bool NoteIsTheSystems(const std::string& path) {
  const Result<struct stat> named = StatPath(path);
  if (named.error == ENOENT || named.error == ENOTDIR) return true;
  const Result<int> running_fd = OpenRunningFile();
  if (running_fd.error != kNoError) return false;
  const Result<struct stat> running = StatDescriptor(running_fd.value);
  CloseDescriptor(running_fd.value);
  if (running.error != kNoError) return false;
  if (running.value.st_nlink == 0) return true;
  return named.error == kNoError &&
         (named.value.st_dev != running.value.st_dev || named.value.st_ino != running.value.st_ino);
}

}  // namespace

// The note is cut only where it is known to be the system's: a file really
// named "... (deleted)" keeps its name whole, also when no descriptor is left
// to tell it from the running one.
Result<std::string> StartedExecutablePath() {
  Result<std::string> path = QueryPath();
  if (path.error == kNoError && path.value.ends_with(kDeletedNote) &&
      NoteIsTheSystems(path.value)) {
    path.value.resize(path.value.size() - kDeletedNote.size());
  }
  return path;
}

// The descriptor's link in /proc/self/fd leads to the file itself, whatever
// became of its name; the recorded path is only text.
// Without a descriptor to spare, the recorded path is linked, as on the
// systems that have no such link.
Error LinkRunningExecutable(const std::string& recorded, int directory_fd,
                            const std::string& name) {
  const Result<int> running_fd = OpenRunningFile();
  if (IsOutOfDescriptors(running_fd.error)) {
    return MakeHardLinkIn(recorded, false, directory_fd, name);
  }
  if (running_fd.error != kNoError) return running_fd.error;
  const Error error =
      MakeHardLinkIn("/proc/self/fd/" + std::to_string(running_fd.value), true, directory_fd, name);
  CloseDescriptor(running_fd.value);
  return error;
}
#else
Result<std::string> StartedExecutablePath() { return QueryPath(); }

Error LinkRunningExecutable(const std::string& recorded, int directory_fd,
                            const std::string& name) {
  return MakeHardLinkIn(recorded, false, directory_fd, name);
}
#endif

}  // namespace omnisum
