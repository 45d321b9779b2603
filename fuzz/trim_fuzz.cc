// Trimming yields a slice of the input whose ends are not white space, and
// the streamed trimmed digest, fed in pieces the input itself chooses,
// equals the digest of that slice.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "digest/digest.h"
#include "digest/trim.h"
#include "digest/trimmed_digest.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view trimmed = omnisum::TrimWhiteSpace(text);
  FUZZ_CHECK(trimmed.data() >= text.data() &&
             trimmed.data() + trimmed.size() <= text.data() + text.size());
  const auto* t = reinterpret_cast<const unsigned char*>(trimmed.data());
  FUZZ_CHECK(omnisum::LeadingWhiteSpace(t, trimmed.size()) == 0);
  FUZZ_CHECK(omnisum::TrailingWhiteSpace(t, trimmed.size()) == 0);
  FUZZ_CHECK(omnisum::TrimWhiteSpace(trimmed) == trimmed);

  omnisum::TrimmedDigest digest;
  FUZZ_CHECK(omnisum::StartTrimmedDigest("sha1sum", &digest) == omnisum::kNoError);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += piece) {
    omnisum::AbsorbTrimmed(&digest, bytes + at, std::min(piece, text.size() - at));
  }
  const omnisum::Result<std::string> streamed = omnisum::FinishTrimmed(&digest);
  const omnisum::Result<std::string> whole = omnisum::StrHash("sha1sum", trimmed);
  FUZZ_CHECK(streamed.error == omnisum::kNoError && whole.error == omnisum::kNoError);
  FUZZ_CHECK(streamed.value == whole.value);
  return 0;
}
