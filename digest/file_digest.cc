// DigestFile and DigestContent: a file opened, examined and read into the
// digest engine, 8 KiB at a time in the file mode.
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

// Yields the digest text of the open file.
Result<std::string> DigestOpenFile(AlgorithmName algorithm, int fd) {
  const Result<struct stat> status = StatDescriptor(fd);
  if (status.error != kNoError) return {{}, status.error};
  if (S_ISDIR(status.value.st_mode)) return {{}, EISDIR};
  // Read-ahead only matters for a file that takes more than one read.
  if (S_ISREG(status.value.st_mode) && status.value.st_size > static_cast<off_t>(kBufferSize)) {
    AdviseSequential(fd);
  }
  unsigned char buffer[kBufferSize];
  const Result<DigestBytes> digest = DigestContent(algorithm, fd, buffer, sizeof buffer);
  if (digest.error != kNoError) return {{}, digest.error};
  return {RenderHex(digest.value.bytes, digest.value.size), kNoError};
}

}  // namespace

// A short read is no end: a pipe delivers what it holds, and a file may grow
// while it is read.
Result<DigestBytes> DigestContent(AlgorithmName algorithm, int fd, unsigned char* buffer,
                                  std::size_t buffer_size, std::uint64_t known_size) {
  DigestStream stream;
  if (const Error error = StartDigest(algorithm, &stream); error != kNoError) return {{}, error};
  std::uint64_t read = 0;
  for (;;) {
    const Result<std::size_t> got = ReadSome(fd, buffer, buffer_size);
    if (got.error != kNoError) return {{}, got.error};
    if (got.value == 0) break;
    if (const Error error = FeedDigest(&stream, buffer, got.value); error != kNoError) {
      return {{}, error};
    }
    read += got.value;
    if (got.value < buffer_size && read == known_size) break;
  }
  Result<DigestBytes> digest;
  digest.value.size = stream.size;
  digest.error = FinishDigest(&stream, digest.value.bytes);
  return digest;
}

Result<std::string> DigestFile(AlgorithmName algorithm, const std::string& path) {
  const Result<int> fd = OpenForReading(path);
  if (fd.error != kNoError) return {{}, fd.error};
  Result<std::string> digest = DigestOpenFile(algorithm, fd.value);
  CloseDescriptor(fd.value);
  return digest;
}

}  // namespace omnisum
