#ifndef OMNISUM_DIGEST_HEX_H_
#define OMNISUM_DIGEST_HEX_H_

#include <cstddef>
#include <string>

namespace omnisum {

// Yields `bytes` as lowercase hexadecimal, two characters a byte, high nibble
// first, with no separators.
std::string RenderHex(const unsigned char* bytes, std::size_t size);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_HEX_H_
