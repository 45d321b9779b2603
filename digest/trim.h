// White space at the ends of a text: the ASCII white-space bytes and the
// characters of Unicode's White_Space property, decoded as strict UTF-8.
// Bytes that are not well-formed UTF-8 are never white space.
#ifndef OMNISUM_DIGEST_TRIM_H_
#define OMNISUM_DIGEST_TRIM_H_

#include <cstddef>
#include <string_view>

namespace omnisum {

// Yields the byte count of the white space that begins `bytes`.
std::size_t LeadingWhiteSpace(const unsigned char* bytes, std::size_t size);

// Yields the byte count of the white space that ends `bytes`.
std::size_t TrailingWhiteSpace(const unsigned char* bytes, std::size_t size);

// Yields `text` without white space at either end.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_TRIM_H_
