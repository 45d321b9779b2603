#include <sys/stat.h>

#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/engine.h"
#include "digest/hex.h"

namespace omnisum {
namespace {

constexpr std::size_t kBufferSize = 8192;

// Yields the digest text of the open file, or the empty text when a read
// fails: a digest of part of a file is no digest of the file.
std::string DigestOpenFile(AlgorithmName algorithm, int fd) {
  DigestStream stream;
  if (!StartDigest(algorithm, &stream)) return {};
  unsigned char buffer[kBufferSize];
  for (;;) {
    const ssize_t got = ReadSome(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || !FeedDigest(&stream, buffer, static_cast<std::size_t>(got))) {
      DiscardDigest(&stream);
      return {};
    }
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
  if (S_ISREG(status.st_mode)) AdviseSequential(fd);
  std::string line = DigestOpenFile(algorithm, fd);
  CloseDescriptor(fd);
  if (line.empty()) return;
  line.append("  ").append(path).push_back('\n');
  WriteText(kStdout, line);
}

void HashFiles(AlgorithmName algorithm, const std::vector<std::string>& patterns) {
  for (const std::string& path : GetFileList(patterns)) FileHash(algorithm, path);
}

}  // namespace omnisum
