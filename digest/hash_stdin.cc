#include <memory>

#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/trimmed_digest.h"

namespace omnisum {
namespace {

constexpr std::size_t kReadSize = std::size_t{64} << 10;

}  // namespace

void HashStdin(AlgorithmName algorithm) {
  TrimmedDigest digest;
  if (!StartTrimmedDigest(algorithm, &digest)) return;
  // Left uninitialised: clearing it would cost more than a short run's digest.
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadSize]);
  for (;;) {
    const ssize_t got = ReadSome(kStdin, buffer.get(), kReadSize);
    if (got == 0) break;
    if (got < 0) {
      // The data ends unseen: its digest would be a wrong answer.
      DiscardTrimmed(&digest);
      return;
    }
    AbsorbTrimmed(&digest, buffer.get(), static_cast<std::size_t>(got));
  }
  std::string line = FinishTrimmed(&digest);
  if (line.empty()) return;
  line.push_back('\n');
  WriteText(kStdout, line);
}

}  // namespace omnisum
