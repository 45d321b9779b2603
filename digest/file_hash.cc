#include <sys/stat.h>

#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/engine.h"
#include "digest/hex.h"

namespace omnisum {
namespace {

constexpr std::size_t kBufferSize = 8192;

// Yields the digest text of the open file, or the empty text when a read
// fails: a digest of part of a file is no digest of the file. `size` is the
// length fstat reported for a regular file, else -1: once exactly that many
// bytes have come and a read fell short, the end is reached without the one
// more read that would return nothing. A read that fails part-way delivers
// fewer bytes than that and still meets its failure.
std::string DigestOpenFile(AlgorithmName algorithm, int fd, off_t size) {
  DigestStream stream;
  if (!StartDigest(algorithm, &stream)) return {};
  unsigned char buffer[kBufferSize];
  off_t total = 0;
  for (;;) {
    const ssize_t got = ReadSome(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || !FeedDigest(&stream, buffer, static_cast<std::size_t>(got))) {
      DiscardDigest(&stream);
      return {};
    }
    total += got;
    if (static_cast<std::size_t>(got) < sizeof buffer && total == size) break;
  }
  unsigned char out[kMaxDigestSize];
  const std::size_t length = FinishDigest(&stream, out);
  return RenderHex(out, length);
}

}  // namespace

void FileHash(AlgorithmName algorithm, const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) return;
  struct stat status;
  if (!StatDescriptor(fd, &status) || S_ISDIR(status.st_mode)) {
    CloseDescriptor(fd);
    return;
  }
  off_t size = -1;
  if (S_ISREG(status.st_mode)) {
    size = status.st_size;
    // Read-ahead only matters for a file that takes more than one read.
    if (size > static_cast<off_t>(kBufferSize)) AdviseSequential(fd);
  }
  std::string line = DigestOpenFile(algorithm, fd, size);
  CloseDescriptor(fd);
  if (line.empty()) return;
  line.append("  ").append(path).push_back('\n');
  WriteText(kStdout, line);
}

void HashFiles(AlgorithmName algorithm, const std::vector<std::string>& patterns) {
  for (const std::string& path : GetFileList(patterns)) FileHash(algorithm, path);
}

}  // namespace omnisum
