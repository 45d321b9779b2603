// A quoted value is printable and decodes back to the value.
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "base/utf8.h"
#include "front/quote.h"
#include "fuzz/fuzz_check.h"

namespace {

// Quotes the raw input and tests the result twice. First it is decoded as UTF-8, where each
// character must be valid and printable. Then the escapes are undone by the decoder here, which
// must give back the input byte for byte.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Writes a lead byte that tells the length, then six bits per following byte: U+00AD becomes C2
// AD.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Undoes the quoting; fails the run on anything the quoting never writes.
std::string Unquote(const std::string& quoted) {
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  std::string out;
  // The bound leaves out the closing quote and keeps the read of `quoted[i + 1]` in range.
  for (std::size_t i = 1; i + 1 < quoted.size();) {
    if (quoted[i] != '\\') {
      FUZZ_CHECK(quoted[i] != '"');
      out.push_back(quoted[i++]);
      continue;
    }
    const char kind = quoted[i + 1];
    i += 2;
    const std::string_view simple = "abtnvfr";
    if (kind == '"' || kind == '\\') {
      out.push_back(kind);
    } else if (simple.find(kind) != std::string_view::npos) {
      // The letters stand in the order of the codes 0x07 to 0x0D: 'n' at index 3 gives 0x0A.
      out.push_back(static_cast<char>(0x07 + simple.find(kind)));
    } else {
      const int digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
      // Zero digits marks an unknown escape. The strict `<` keeps the closing quote from being
      // taken as a digit.
      FUZZ_CHECK(digits > 0 && i + static_cast<std::size_t>(digits) < quoted.size());
      std::uint32_t value = 0;
      for (int d = 0; d < digits; ++d) {
        const int v = HexValue(quoted[i++]);
        FUZZ_CHECK(v >= 0);
        // Eight digits fill 32 bits exactly, so this cannot overflow.
        value = value * 16 + static_cast<std::uint32_t>(v);
      }
      if (kind == 'x') {
        out.push_back(static_cast<char>(value));
      } else {
        AppendUtf8(&out, value);
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  const std::string quoted = omnisum::QuoteText(value);
  const auto* bytes = reinterpret_cast<const unsigned char*>(quoted.data());
  for (std::size_t i = 0; i < quoted.size();) {
    const omnisum::Utf8Char c = omnisum::DecodeUtf8(bytes + i, quoted.size() - i);
    FUZZ_CHECK(c.valid && omnisum::IsPrintable(c.code_point));
    i += c.length;
  }
  FUZZ_CHECK(Unquote(quoted) == value);
  return 0;
}
