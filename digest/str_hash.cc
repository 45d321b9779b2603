// StrHash, of the chief header digest/digest.h.
#include "base/hex.h"
#include "digest/digest.h"
#include "digest/engine.h"

namespace omnisum {

std::optional<std::string> StrHash(AlgorithmName algorithm, std::string_view bytes) {
  const std::optional<std::string> digest = OneShotDigest(algorithm, bytes);
  if (!digest) return std::nullopt;
  return RenderHex(reinterpret_cast<const unsigned char*>(digest->data()), digest->size());
}

}  // namespace omnisum
