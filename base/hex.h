// Lowercase hexadecimal, the one rendering of bytes the program prints.
#ifndef OMNISUM_BASE_HEX_H_
#define OMNISUM_BASE_HEX_H_

#include <cstddef>
#include <string>

namespace omnisum {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// Yields `bytes` as lowercase hexadecimal, two characters a byte, high nibble
// first, with no separators.
std::string RenderHex(const unsigned char* bytes, std::size_t size);

}  // namespace omnisum

#endif  // OMNISUM_BASE_HEX_H_
