// Strict UTF-8 (RFC 3629): the only place that knows how its sequences are
// built.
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

// Yields the length of the sequence that `lead` begins: 2 to 4 for a lead
// byte of a well-formed sequence, 1 for anything else.
std::size_t SequenceLength(unsigned char lead);

// Yields the byte count of a multi-byte character begun at the end of
// `bytes` whose remaining bytes are still to come (0 to 3).
std::size_t UnfinishedCharacter(const unsigned char* bytes, std::size_t size);

}  // namespace omnisum

#endif  // OMNISUM_BASE_UTF8_H_
