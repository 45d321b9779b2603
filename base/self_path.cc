// RunningExecutablePath for each system: /proc/self/exe on Linux, sysctl on
// the BSDs, proc_pidpath on macOS.
#include "base/self_path.h"

#include <sys/stat.h>
#include <unistd.h>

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
// Reads the link into `buffer`. Yields 1 when the whole path fit and is in
// `path`, 0 when it may have been cut, -1 on failure.
int ReadSelfLink(char* buffer, std::size_t size, std::string* path) {
  const ssize_t got =
      RetryInterrupted(ssize_t{-1}, [&] { return readlink("/proc/self/exe", buffer, size); });
  if (got < 0) return -1;
  if (static_cast<std::size_t>(got) == size) return 0;
  path->assign(buffer, static_cast<std::size_t>(got));
  return 1;
}

// The kernel keeps the name through which the file was executed, so a hard
// link reports its own name. Almost every path fits the first buffer, on
// the stack; a longer one is read again into a growing one.
bool QueryPath(std::string* path) {
  char first[PATH_MAX];
  int read = ReadSelfLink(first, sizeof first, path);
  std::vector<char> buffer(read == 0 ? 2 * sizeof first : 0);
  while (read == 0) {
    read = ReadSelfLink(buffer.data(), buffer.size(), path);
    if (read == 0) buffer.resize(buffer.size() * 2);
  }
  return read == 1;
}
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
bool QueryPath(std::string* path) {
#if defined(__NetBSD__)
  int mib[4] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  std::size_t size = 0;
  if (sysctl(mib, 4, nullptr, &size, nullptr, 0) != 0 || size == 0) return false;
  std::vector<char> buffer(size);
  if (sysctl(mib, 4, buffer.data(), &size, nullptr, 0) != 0) return false;
  // The record ends in a NUL, which is not part of the path.
  while (size > 0 && buffer[size - 1] == '\0') --size;
  path->assign(buffer.data(), size);
  return true;
}
#elif defined(__APPLE__)
bool QueryPath(std::string* path) {
  std::vector<char> buffer(PROC_PIDPATHINFO_MAXSIZE);
  int got = proc_pidpath(getpid(), buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (got <= 0) return false;
  path->assign(buffer.data(), static_cast<std::size_t>(got));
  return true;
}
#else
bool QueryPath(std::string*) { return false; }
#endif

}  // namespace

bool RunningExecutablePath(std::string* path) { return QueryPath(path); }

#if defined(__linux__)
namespace {

constexpr std::string_view kSelfLink = "/proc/self/exe";
constexpr std::string_view kDeletedNote = " (deleted)";

// The running file is reached through a descriptor that opening the kernel's
// link gives, not through the link itself: under an emulator such as
// qemu-user the link leads to the emulator, while opening it gives the
// program the emulator runs.
int OpenRunningFile() { return OpenFileHandle(std::string(kSelfLink)); }

// Yields true when `path` names the file the process runs.
bool NamesRunningFile(const std::string& path) {
  const int running_fd = OpenRunningFile();
  if (running_fd < 0) return false;
  struct stat named;
  struct stat running;
  const bool same = StatPath(path, &named) && StatDescriptor(running_fd, &running) &&
                    named.st_dev == running.st_dev && named.st_ino == running.st_ino;
  CloseDescriptor(running_fd);
  return same;
}

}  // namespace

// A file that is really named "... (deleted)" is still the running file
// under its recorded path, and keeps its name whole.
bool StartedExecutablePath(std::string* path) {
  if (!QueryPath(path)) return false;
  if (path->ends_with(kDeletedNote) && !NamesRunningFile(*path)) {
    path->resize(path->size() - kDeletedNote.size());
  }
  return true;
}

// The descriptor's link in /proc/self/fd leads to the file itself, whatever
// became of its name; the recorded path is only text.
bool LinkRunningExecutable(const std::string&, int directory_fd, const std::string& name) {
  const int running_fd = OpenRunningFile();
  if (running_fd < 0) return false;
  const bool made =
      MakeHardLinkIn("/proc/self/fd/" + std::to_string(running_fd), true, directory_fd, name);
  CloseDescriptor(running_fd);
  return made;
}
#else
bool StartedExecutablePath(std::string* path) { return QueryPath(path); }

bool LinkRunningExecutable(const std::string& recorded, int directory_fd, const std::string& name) {
  return MakeHardLinkIn(recorded, false, directory_fd, name);
}
#endif

}  // namespace omnisum
