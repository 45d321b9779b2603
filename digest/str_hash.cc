// StrHash, of the chief header digest/digest.h.
#include "base/hex.h"
#include "digest/digest.h"
#include "digest/engine.h"

namespace omnisum {

// Hands all the bytes to one digest call and renders the raw result as hex text; a failed digest
// yields empty text with its error.
Result<std::string> StrHash(AlgorithmName algorithm, std::string_view bytes) {
  const Result<std::string> digest = OneShotDigest(algorithm, bytes);
  if (digest.error != kNoError) return {{}, digest.error};
  return {
      RenderHex(reinterpret_cast<const unsigned char*>(digest.value.data()), digest.value.size()),
      kNoError};
}

}  // namespace omnisum
