// DigestFileBelow: open, status, then reads of the buffer's size until the
// size the status gave, or the read that yields nothing.
#include "tree/read_file.h"

#include <sys/stat.h>

#include "base/sys_io.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// The causes of a failed open that say the name is no longer a regular file:
// gone, a link now (O_NOFOLLOW), or a socket or a device with no driver.
bool NoLongerAFile(Error error) { return error == ENOENT || error == ELOOP || error == ENXIO; }

// Reads the open regular file `fd` of `size` bytes into `stream`.
Error ReadInto(int fd, std::uint64_t size, std::vector<unsigned char>* buffer,
               std::atomic<std::uint64_t>* bytes_read, DigestStream* stream) {
  std::uint64_t read = 0;
  for (;;) {
    const Result<std::size_t> got = ReadNoWait(fd, buffer->data(), buffer->size());
    if (got.error != kNoError) return got.error;
    if (got.value == 0) return kNoError;
    if (const Error error = FeedDigest(stream, buffer->data(), got.value); error != kNoError) {
      return error;
    }
    if (bytes_read != nullptr) bytes_read->fetch_add(got.value, std::memory_order_relaxed);
    read += got.value;
    // A short read that reaches the size ends the file without one more
    // read; a file that grows is read on.
    if (got.value < buffer->size() && read == size) return kNoError;
  }
}

}  // namespace

Error DigestFileBelow(AlgorithmName algorithm, int folder_fd, const char* name,
                      std::vector<unsigned char>* buffer, std::atomic<std::uint64_t>* bytes_read,
                      unsigned char* digest, ReadChecks* checks) {
  const Result<int> fd = OpenFileBelow(folder_fd, name);
  if (fd.error != kNoError) return NoLongerAFile(fd.error) ? kNoLongerAFile : fd.error;
  Error error = kNoError;
  const Result<struct stat> status = StatDescriptor(fd.value);
  if (status.error != kNoError) {
    error = status.error;
  } else if (!S_ISREG(status.value.st_mode)) {
    error = kNoLongerAFile;
  } else {
    const auto size = static_cast<std::uint64_t>(status.value.st_size);
    if (checks != nullptr && size > checks->most_size) {
      checks->too_large = true;
      CloseDescriptor(fd.value);
      return kNoError;
    }
    if (checks != nullptr && checks->ask_cached && !StartIsCached(fd.value)) {
      checks->not_cached = true;
    }
    if (size > buffer->size()) AdviseSequential(fd.value);
    DigestStream stream;
    error = StartDigest(algorithm, &stream);
    if (error == kNoError) error = ReadInto(fd.value, size, buffer, bytes_read, &stream);
    if (error == kNoError) error = FinishDigest(&stream, digest);
  }
  CloseDescriptor(fd.value);
  return error;
}

}  // namespace omnisum
