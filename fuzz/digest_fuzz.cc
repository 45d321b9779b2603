// A digest fed in pieces, with sizes the input chooses, equals the one-shot
// digest, for the algorithm the first byte chooses.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/hex.h"
#include "digest/digest.h"
#include "digest/engine.h"
#include "fuzz/fuzz_check.h"

// Digests one message by two routes and compares the results in hexadecimal. The first input byte
// picks the algorithm, the second sets the piece sizes, and the rest is the message. One route
// starts a stream, feeds it until the message is used up and then finishes it; the other is a
// single call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const omnisum::AlgorithmName algorithm = omnisum::HashNames[data[0] % omnisum::HashNames.size()];
  const std::uint8_t step = data[1];
  const std::string message(reinterpret_cast<const char*>(data) + 2, size - 2);
  omnisum::DigestStream stream;
  FUZZ_CHECK(omnisum::StartDigest(algorithm, &stream) == omnisum::kNoError);
  std::size_t at = 0;
  for (std::size_t round = 0; at < message.size(); ++round) {
    // Step 0 gives pieces of 0, 7, 14 bytes and so on, so an empty feed is tried too; `round`
    // grows regardless, so the next piece moves `at` on.
    const std::size_t piece = std::min<std::size_t>((step + round * 7) % 300, message.size() - at);
    FUZZ_CHECK(omnisum::FeedDigest(&stream, message.data() + at, piece) == omnisum::kNoError);
    at += piece;
  }
  unsigned char out[omnisum::kMaxDigestSize];
  FUZZ_CHECK(omnisum::FinishDigest(&stream, out) == omnisum::kNoError);
  FUZZ_CHECK(stream.size == omnisum::DigestSize(algorithm).value);
  const omnisum::Result<std::string> whole = omnisum::StrHash(algorithm, message);
  FUZZ_CHECK(whole.error == omnisum::kNoError);
  FUZZ_CHECK(omnisum::RenderHex(out, stream.size) == whole.value);
  return 0;
}
