#include "base/utf8.h"

namespace omnisum {

Utf8Char DecodeUtf8(const unsigned char* bytes, std::size_t size) {
  constexpr Utf8Char kBad{0xFFFD, 1, false};
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  char32_t value;
  // The second byte's range also excludes overlong forms, surrogates and
  // values past U+10FFFF (RFC 3629, section 4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kBad;
  }
  if (size < length) return kBad;
  if (bytes[1] < low || bytes[1] > high) return kBad;
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && (bytes[i] < 0x80 || bytes[i] > 0xBF)) return kBad;
    value = (value << 6) | (bytes[i] & 0x3Fu);
  }
  return {value, length, true};
}

}  // namespace omnisum
