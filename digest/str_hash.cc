#include "digest/digest.h"
#include "digest/engine.h"
#include "digest/hex.h"

namespace omnisum {

std::string StrHash(AlgorithmName algorithm, std::string_view bytes) {
  const std::string digest = OneShotDigest(algorithm, bytes);
  return RenderHex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

}  // namespace omnisum
