// The usual new-file-then-rename, every step relative to the folder held
// open from the start, with an interrupt removing the new file.
#include "shard/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/sys_io.h"
#include "shard/interrupts.h"

namespace omnisum {
namespace {

// The most names tried for the new file before giving up.
constexpr int kNameTries = 100;

// What a file of mode `mode` that is no regular file is, in words.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// Creates a new file named ".omnisum-shard.XXXXXX" in the folder open as
// `folder_fd`, mode 0600, registered for an interrupt to remove. Yields its
// descriptor and name, or the cause.
Result<int> CreateBeside(int folder_fd, std::string* name) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // O_EXCL makes the name safe; the letters only make a clash unlikely, so
  // the clock and the process number serve (no source that may throw).
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32);
  Error error = EEXIST;
  for (int tries = 0; tries < kNameTries && error == EEXIST; ++tries) {
    *name = ".omnisum-shard.";
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      name->push_back(kLetters[(state >> 33) % (sizeof kLetters - 1)]);
    }
    int fd = -1;
    WithoutInterrupts([&] {
      fd = RetryInterrupted(-1, [&] {
        return openat(folder_fd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      });
      error = fd < 0 ? errno : kNoError;
      if (fd >= 0) RemoveOnInterrupt(folder_fd, *name);
    });
    if (fd >= 0) return {fd, kNoError};
  }
  return {-1, error};
}

}  // namespace

bool IsFailure(const OutputFailure& failure) {
  return failure.error != kNoError || !failure.what.empty();
}

std::string Describe(const OutputFailure& failure) {
  if (failure.error == kNoError) return failure.what;
  return failure.what + ": " + std::strerror(failure.error);
}

OutputFailure StartReplacement(const std::string& file, unsigned umask, Replacement* replacement) {
  replacement->file = file;
  Result<struct stat> old = StatLink(file);
  if (old.error == kNoError && S_ISLNK(old.value.st_mode)) {
    // The link's target is replaced, as a redirection would write it.
    char* const target = realpath(file.c_str(), nullptr);
    if (target == nullptr) return {"-o " + file + ": following the symbolic link", errno};
    replacement->file = target;
    std::free(target);
    old = StatLink(replacement->file);
  }
  if (old.error != kNoError && old.error != ENOENT) return {"-o " + file, old.error};
  replacement->replaces = old.error == kNoError;
  if (replacement->replaces && !S_ISREG(old.value.st_mode)) {
    return {"-o " + file + ": " + KindOf(old.value.st_mode) +
                ", not a regular file: -o replaces only a regular file, whole",
            kNoError};
  }
  const std::string& path = replacement->file;
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  replacement->name = slash == std::string::npos ? path : path.substr(slash + 1);
  const Result<int> folder_fd = OpenDirectory(folder);
  if (folder_fd.error != kNoError) return {"opening the folder of " + file, folder_fd.error};
  replacement->folder_fd = folder_fd.value;
  if (replacement->replaces) {
    replacement->old_device = static_cast<std::uint64_t>(old.value.st_dev);
    replacement->old_inode = static_cast<std::uint64_t>(old.value.st_ino);
  }
  const Result<int> made = CreateBeside(replacement->folder_fd, &replacement->temporary_name);
  replacement->temporary =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
      replacement->temporary_name;
  if (made.error != kNoError) {
    CloseDescriptor(replacement->folder_fd);
    replacement->folder_fd = -1;
    return {"creating a file in the folder of " + file, made.error};
  }
  replacement->fd = made.value;
  const mode_t mode = replacement->replaces ? old.value.st_mode & 07777 : (0666 & ~umask);
  const Result<struct stat> status = StatDescriptor(replacement->fd);
  if (fchmod(replacement->fd, mode) != 0 || status.error != kNoError) {
    const Error cause = status.error != kNoError ? status.error : errno;
    AbandonReplacement(replacement);
    return {"setting the mode of " + replacement->temporary, cause};
  }
  replacement->device = static_cast<std::uint64_t>(status.value.st_dev);
  replacement->inode = static_cast<std::uint64_t>(status.value.st_ino);
  return {};
}

void AbandonReplacement(Replacement* replacement) {
  if (replacement->fd >= 0) CloseDescriptor(replacement->fd);
  replacement->fd = -1;
  if (replacement->folder_fd < 0) return;
  WithoutInterrupts([&] {
    (void)unlinkat(replacement->folder_fd, replacement->temporary_name.c_str(), 0);
    RemoveOnInterrupt(-1, "");
  });
  CloseDescriptor(replacement->folder_fd);
  replacement->folder_fd = -1;
}

OutputFailure FinishReplacement(Replacement* replacement) {
  if (RetryInterrupted(-1, [&] { return fsync(replacement->fd); }) != 0) {
    const Error cause = errno;
    AbandonReplacement(replacement);
    return {"flushing " + replacement->temporary, cause};
  }
  // A failed close may be the first word of a failed write (NFS).
  const int closed = close(replacement->fd);
  const Error close_error = errno;
  replacement->fd = -1;
  if (closed != 0 && close_error != EINTR) {
    AbandonReplacement(replacement);
    return {"closing " + replacement->temporary, close_error};
  }
  // A signal that came before the rename keeps the old file: the interrupt
  // removes the new one and ends the run.
  Error error = kNoError;
  bool interrupted = false;
  WithoutInterrupts([&] {
    interrupted = InterruptArrived();
    if (interrupted) return;
    if (renameat(replacement->folder_fd, replacement->temporary_name.c_str(),
                 replacement->folder_fd, replacement->name.c_str()) != 0) {
      error = errno;
      (void)unlinkat(replacement->folder_fd, replacement->temporary_name.c_str(), 0);
    }
    RemoveOnInterrupt(-1, "");
  });
  if (interrupted) AwaitInterrupt();
  CloseDescriptor(replacement->folder_fd);
  replacement->folder_fd = -1;
  if (error != kNoError) {
    return {"renaming " + replacement->temporary + " to " + replacement->file, error};
  }
  return {};
}

}  // namespace omnisum
