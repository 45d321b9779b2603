#ifndef OMNISUM_BASE_UTF8_H_
#define OMNISUM_BASE_UTF8_H_

#include <cstddef>

namespace omnisum {

struct Utf8Char {
  char32_t code_point;  // U+FFFD when `valid` is false.
  std::size_t length;   // Bytes taken: 1 to 4, and 1 for a byte that is not well formed.
  bool valid;
};

// Decodes the character at the start of `bytes` (`size` > 0) strictly: an
// overlong form, an encoded surrogate, a value above U+10FFFF, a stray
// continuation byte or a truncated sequence is not well formed, and then only
// its first byte is taken.
Utf8Char DecodeUtf8(const unsigned char* bytes, std::size_t size);

}  // namespace omnisum

#endif  // OMNISUM_BASE_UTF8_H_
