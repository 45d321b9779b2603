// FileHash and HashFiles, of the chief header digest/digest.h.
#include <sys/stat.h>

#include <optional>

#include "base/hex.h"
#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// Files are read 8 KiB at a time: memory stays one small buffer per file
// whatever its size, and the page cache's read-ahead, not the buffer, keeps
// the disk busy.
constexpr std::size_t kBufferSize = 8192;

// Yields the digest text of what `fd` delivers up to the read that yields no
// bytes, or nothing when a read fails: a digest of part of a file is no
// digest of the file. A short read is no end: a pipe delivers what it holds,
// and a file may grow while it is read.
std::optional<std::string> DigestContent(AlgorithmName algorithm, int fd) {
  DigestStream stream;
  if (!StartDigest(algorithm, &stream)) return std::nullopt;
  unsigned char buffer[kBufferSize];
  for (;;) {
    const ssize_t got = ReadSome(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || !FeedDigest(&stream, buffer, static_cast<std::size_t>(got))) {
      return std::nullopt;
    }
  }
  unsigned char out[kMaxDigestSize];
  const std::size_t length = FinishDigest(&stream, out);
  if (length == 0) return std::nullopt;
  return RenderHex(out, length);
}

// Yields the digest text of the open file, or nothing for a directory, a
// file that cannot be examined, or a failed read.
std::optional<std::string> DigestOpenFile(AlgorithmName algorithm, int fd) {
  struct stat status;
  if (!StatDescriptor(fd, &status) || S_ISDIR(status.st_mode)) return std::nullopt;
  // Read-ahead only matters for a file that takes more than one read.
  if (S_ISREG(status.st_mode) && status.st_size > static_cast<off_t>(kBufferSize)) {
    AdviseSequential(fd);
  }
  return DigestContent(algorithm, fd);
}

}  // namespace

void FileHash(AlgorithmName algorithm, const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) return;
  std::optional<std::string> output_line = DigestOpenFile(algorithm, fd);
  CloseDescriptor(fd);
  if (!output_line) return;
  output_line->append("  ").append(path).push_back('\n');
  WriteText(kStdout, *output_line);
}

void HashFiles(AlgorithmName algorithm, const std::vector<std::string>& patterns) {
  for (const std::string& path : GetFileList(patterns)) FileHash(algorithm, path);
}

}  // namespace omnisum
