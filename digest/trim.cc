// The white-space tests and the trim of a whole text, by UTF-8 characters.
#include "digest/trim.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace omnisum {
namespace {

// White space needs at most three bytes in UTF-8 (U+3000 is the highest).
constexpr std::size_t kLongestWhiteSpace = 3;

}  // namespace

std::size_t LeadingWhiteSpace(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    const Utf8Char c = DecodeUtf8(bytes + at, size - at);
    if (!c.valid || !IsWhiteSpace(c.code_point)) break;
    at += c.length;
  }
  return at;
}

std::size_t TrailingWhiteSpace(const unsigned char* bytes, std::size_t size) {
  std::size_t end = size;
  while (end > 0) {
    // A lead byte is never a continuation byte, so a well-formed character
    // that ends the text decodes the same here as when read from the start.
    std::size_t taken = 0;
    for (std::size_t width = 1; width <= kLongestWhiteSpace && width <= end; ++width) {
      const Utf8Char c = DecodeUtf8(bytes + end - width, width);
      if (c.valid && c.length == width) {
        if (IsWhiteSpace(c.code_point)) taken = width;
        break;
      }
    }
    if (taken == 0) break;
    end -= taken;
  }
  return size - end;
}

std::string_view TrimWhiteSpace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t lead = LeadingWhiteSpace(bytes, text.size());
  const std::size_t trail = TrailingWhiteSpace(bytes + lead, text.size() - lead);
  return text.substr(lead, text.size() - lead - trail);
}

}  // namespace omnisum
