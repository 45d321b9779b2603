// Strict UTF-8 decoding (RFC 3629): sequence lengths, well-formed sequences,
// characters cut at the end of a buffer.
#include "base/utf8.h"

namespace omnisum {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

}  // namespace

std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

Utf8Char DecodeUtf8(const unsigned char* bytes, std::size_t size) {
  constexpr Utf8Char kBad{0xFFFD, 1, false};
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1, true};
  const std::size_t length = SequenceLength(lead);
  if (length == 1 || size < length) return kBad;
  // The second byte's range also excludes overlong forms, surrogates and
  // values past U+10FFFF (RFC 3629, section 4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (bytes[1] < low || bytes[1] > high) return kBad;
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && !IsContinuation(bytes[i])) return kBad;
    value = (value << 6) | (bytes[i] & 0x3Fu);
  }
  return {value, length, true};
}

std::size_t UnfinishedCharacter(const unsigned char* bytes, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char byte = bytes[size - back];
    if (IsContinuation(byte)) continue;
    return SequenceLength(byte) > back ? back : 0;
  }
  return 0;
}

}  // namespace omnisum
