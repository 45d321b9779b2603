// A digest of a byte stream with white space trimmed at both ends, in
// constant memory: leading white space is skipped, and only a trailing run of
// white space is held back until the stream shows whether more text follows.
#ifndef OMNISUM_DIGEST_TRIMMED_DIGEST_H_
#define OMNISUM_DIGEST_TRIMMED_DIGEST_H_

#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"
#include "digest/digest.h"
#include "digest/engine.h"

namespace omnisum {

struct TrimmedDigest {
  DigestStream text;  // Everything up to the last non-white character.
  // When a held run grew too long: `text` as it was before the run, which
  // `text` then has fed already.
  std::optional<DigestStream> before_run;
  bool started = false;    // A non-white character has been seen.
  Error error = kNoError;  // The first failure on the way, which spoils the digest.
  std::string run;         // A trailing run of white space not fed yet.
  unsigned char pending[4] = {};
  std::size_t pending_size = 0;  // Bytes of a character split between pieces.
};

// Starts a trimmed digest of `algorithm`; fails as StartDigest does.
[[nodiscard]] Error StartTrimmedDigest(AlgorithmName algorithm, TrimmedDigest* digest);

// Feeds the next piece of the stream; pieces may split characters anywhere.
// A failure is kept in `error` for FinishTrimmed.
void AbsorbTrimmed(TrimmedDigest* digest, const unsigned char* bytes, std::size_t size);

// Finishes the digest and releases it. Yields the digest text; fails with the
// engine's first failure on the way (digest/engine.h).
Result<std::string> FinishTrimmed(TrimmedDigest* digest);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_TRIMMED_DIGEST_H_
