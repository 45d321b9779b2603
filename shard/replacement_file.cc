// The usual new-file-then-rename, with an interrupt removing the new file.
#include "shard/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/sys_io.h"
#include "shard/interrupts.h"

namespace omnisum {
namespace {

// The folder part of `file` with its final '/', or "" for none.
std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace

OutputFailure StartReplacement(const std::string& file, unsigned umask, Replacement* replacement) {
  replacement->file = file;
  replacement->temporary = FolderOf(file) + ".omnisum-shard.XXXXXX";
  Error error = kNoError;
  WithoutInterrupts([&] {
    replacement->fd = mkstemp(replacement->temporary.data());
    if (replacement->fd < 0) {
      error = errno;
    } else {
      RemoveOnInterrupt(replacement->temporary);
    }
  });
  if (replacement->fd < 0) return {"creating a file in the folder of " + file, error};
  const Result<struct stat> old = StatPath(file);
  const mode_t mode = old.error == kNoError ? old.value.st_mode & 07777 : (0666 & ~umask);
  const Result<struct stat> made = StatDescriptor(replacement->fd);
  if (fchmod(replacement->fd, mode) != 0 || made.error != kNoError) {
    const Error cause = made.error != kNoError ? made.error : errno;
    AbandonReplacement(replacement);
    return {"setting the mode of " + replacement->temporary, cause};
  }
  replacement->device = static_cast<std::uint64_t>(made.value.st_dev);
  replacement->inode = static_cast<std::uint64_t>(made.value.st_ino);
  return {};
}

void AbandonReplacement(Replacement* replacement) {
  if (replacement->fd >= 0) CloseDescriptor(replacement->fd);
  replacement->fd = -1;
  WithoutInterrupts([&] {
    (void)unlink(replacement->temporary.c_str());
    RemoveOnInterrupt("");
  });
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
    if (rename(replacement->temporary.c_str(), replacement->file.c_str()) != 0) {
      error = errno;
      (void)unlink(replacement->temporary.c_str());
    }
    RemoveOnInterrupt("");
  });
  if (interrupted) AwaitInterrupt();
  if (error != kNoError) {
    return {"renaming " + replacement->temporary + " to " + replacement->file, error};
  }
  return {};
}

}  // namespace omnisum
