// WriteManifest renders lines into one buffer and writes it when full;
// WriteReplacing is the usual new-file-then-rename.
#include "shard/manifest_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/hex.h"
#include "base/sys_io.h"
#include "shard/interrupts.h"

namespace omnisum {
namespace {

constexpr std::size_t kWriteSize = 1 << 20;

// The folder part of `file` with its final '/', or "" for none.
std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace

Error WriteManifest(const TreeDigest& tree, int fd) {
  std::string out;
  out.reserve(kWriteSize + 4096);
  Error error = kNoError;
  ForEachFile(tree, [&](std::string_view prefix, std::string_view name, const unsigned char* digest,
                        Error file_error) {
    if (file_error != kNoError || error != kNoError) return;
    for (std::size_t i = 0; i < tree.digest_size; ++i) {
      out.push_back(kHexDigits[digest[i] >> 4]);
      out.push_back(kHexDigits[digest[i] & 0xF]);
    }
    out.append("  ").append(prefix).append(name).push_back('\n');
    if (out.size() >= kWriteSize) {
      error = WriteText(fd, out);
      out.clear();
    }
  });
  if (error == kNoError && !out.empty()) error = WriteText(fd, out);
  return error;
}

OutputFailure WriteReplacing(const std::string& file, unsigned umask,
                             const std::function<Error(int fd)>& write) {
  std::string temporary = FolderOf(file) + ".omnisum-shard.XXXXXX";
  int fd = -1;
  Error error = kNoError;
  WithoutInterrupts([&] {
    fd = mkstemp(temporary.data());
    if (fd < 0) {
      error = errno;
    } else {
      RemoveOnInterrupt(temporary);
    }
  });
  if (fd < 0) return {"creating a file in the folder of " + file, error};
  const auto give_up = [&](const std::string& what, Error cause) {
    CloseDescriptor(fd);
    WithoutInterrupts([&] {
      (void)unlink(temporary.c_str());
      RemoveOnInterrupt("");
    });
    return OutputFailure{what, cause};
  };
  const Result<struct stat> old = StatPath(file);
  const mode_t mode = old.error == kNoError ? old.value.st_mode & 07777 : (0666 & ~umask);
  if (fchmod(fd, mode) != 0) return give_up("setting the mode of " + temporary, errno);
  if (const Error written = write(fd); written != kNoError) {
    return give_up("writing " + temporary, written);
  }
  if (RetryInterrupted(-1, [&] { return fsync(fd); }) != 0) {
    return give_up("flushing " + temporary, errno);
  }
  // A failed close may be the first word of a failed write (NFS).
  if (close(fd) != 0 && errno != EINTR) {
    fd = -1;
    const Error cause = errno;
    WithoutInterrupts([&] {
      (void)unlink(temporary.c_str());
      RemoveOnInterrupt("");
    });
    return {"closing " + temporary, cause};
  }
  WithoutInterrupts([&] {
    if (rename(temporary.c_str(), file.c_str()) != 0) {
      error = errno;
      (void)unlink(temporary.c_str());
    }
    RemoveOnInterrupt("");
  });
  if (error != kNoError) return {"renaming " + temporary + " to " + file, error};
  return {};
}

}  // namespace omnisum
