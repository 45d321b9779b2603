// The two Unicode properties the program needs: printable characters (for
// quoting) and white space (for trimming).
#ifndef OMNISUM_BASE_UNICODE_H_
#define OMNISUM_BASE_UNICODE_H_

namespace omnisum {

// Yields true for the letters, marks, numbers, punctuation and symbols of
// Unicode 15 (general categories L, M, N, P and S) and for the ASCII space.
bool IsPrintable(char32_t c);

// Yields true for the characters of the Unicode White_Space property.
bool IsWhiteSpace(char32_t c);

}  // namespace omnisum

#endif  // OMNISUM_BASE_UNICODE_H_
