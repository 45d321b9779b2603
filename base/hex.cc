// RenderHex: bytes as lowercase hexadecimal, high nibble first.
#include "base/hex.h"

namespace omnisum {

std::string RenderHex(const unsigned char* bytes, std::size_t size) {
  std::string text(size * 2, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace omnisum
