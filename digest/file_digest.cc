// DigestFile: a file opened, examined and read 8 KiB at a time into the
// digest engine.
#include "digest/file_digest.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/hex.h"
#include "base/sys_io.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// Files are read 8 KiB at a time: memory stays one small buffer per file
// whatever its size, and the page cache's read-ahead, not the buffer, keeps
// the disk busy.
constexpr std::size_t kBufferSize = 8192;

// Yields the digest text of what `fd` delivers up to the read that yields no
// bytes. A short read is no end: a pipe delivers what it holds, and a file
// may grow while it is read.
Result<std::string> DigestContent(AlgorithmName algorithm, int fd) {
  DigestStream stream;
  if (const Error error = StartDigest(algorithm, &stream); error != kNoError) return {{}, error};
  unsigned char buffer[kBufferSize];
  for (;;) {
    const Result<std::size_t> got = ReadSome(fd, buffer, sizeof buffer);
    if (got.error != kNoError) return {{}, got.error};
    if (got.value == 0) break;
    if (const Error error = FeedDigest(&stream, buffer, got.value); error != kNoError) {
      return {{}, error};
    }
  }
  unsigned char out[kMaxDigestSize];
  if (const Error error = FinishDigest(&stream, out); error != kNoError) return {{}, error};
  return {RenderHex(out, stream.size), kNoError};
}

// Yields the digest text of the open file.
Result<std::string> DigestOpenFile(AlgorithmName algorithm, int fd) {
  const Result<struct stat> status = StatDescriptor(fd);
  if (status.error != kNoError) return {{}, status.error};
  if (S_ISDIR(status.value.st_mode)) return {{}, EISDIR};
  // Read-ahead only matters for a file that takes more than one read.
  if (S_ISREG(status.value.st_mode) && status.value.st_size > static_cast<off_t>(kBufferSize)) {
    AdviseSequential(fd);
  }
  return DigestContent(algorithm, fd);
}

}  // namespace

Result<std::string> DigestFile(AlgorithmName algorithm, const std::string& path) {
  const Result<int> fd = OpenForReading(path);
  if (fd.error != kNoError) return {{}, fd.error};
  Result<std::string> digest = DigestOpenFile(algorithm, fd.value);
  CloseDescriptor(fd.value);
  return digest;
}

}  // namespace omnisum
