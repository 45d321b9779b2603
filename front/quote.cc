// QuoteText: escapes for quotes, controls, bytes that are not UTF-8 and
// characters that are not printable.
#include "front/quote.h"

#include <cstdint>

#include "base/hex.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace omnisum {
namespace {

// Builds a double-quoted form of a text by decoding one character at a time and choosing an escape
// for each that cannot stand as itself. QuoteText picks the form, and AppendHex writes the
// numbered ones, high digit first, padded with zeros to a fixed width.
void AppendHex(std::string* out, char prefix, std::uint32_t value, int digits) {
  out->push_back('\\');
  out->push_back(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

}  // namespace

std::string QuoteText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Char c = DecodeUtf8(bytes + at, text.size() - at);
    if (!c.valid) {
      // Only one byte is consumed, so decoding resumes at the very next byte and a valid character
      // there is kept.
      AppendHex(&out, 'x', bytes[at], 2);
      ++at;
      continue;
    }
    const char32_t cp = c.code_point;
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (IsPrintable(cp)) {
      out.append(text.substr(at, c.length));
    } else if (cp >= 0x07 && cp <= 0x0D) {
      out.push_back('\\');
      // The letters follow code order from 0x07: 0x0A gives index 3, 'n'.
      out.push_back("abtnvfr"[cp - 0x07]);
    } else if (cp < 0x20 || cp == 0x7F) {
      AppendHex(&out, 'x', cp, 2);
    } else if (cp < 0x10000) {
      AppendHex(&out, 'u', cp, 4);
    } else {
      AppendHex(&out, 'U', cp, 8);
    }
    at += c.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace omnisum
