// HashStdin, of the chief header digest/digest.h.
#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/trimmed_digest.h"

namespace omnisum {
namespace {

// Standard input is often a pipe, which hands over at most 64 KiB a read on
// Linux: a larger buffer would not save a call, a smaller one would.
constexpr std::size_t kReadSize = std::size_t{64} << 10;

}  // namespace

void HashStdin(AlgorithmName algorithm) {
  TrimmedDigest digest;
  if (StartTrimmedDigest(algorithm, &digest) != kNoError) return;
  // Static, since the mode runs once a process: only the pages a read fills
  // are ever touched, and a short run never grows the heap for it.
  static unsigned char buffer[kReadSize];
  for (;;) {
    const Result<std::size_t> got = ReadSome(kStdin, buffer, kReadSize);
    // A failed read: the data ends unseen, and its digest would be a wrong
    // answer.
    if (got.error != kNoError) return;
    if (got.value == 0) break;
    AbsorbTrimmed(&digest, buffer, got.value);
  }
  Result<std::string> line = FinishTrimmed(&digest);
  if (line.error != kNoError) return;
  line.value.push_back('\n');
  WriteText(kStdout, line.value);
}

}  // namespace omnisum
