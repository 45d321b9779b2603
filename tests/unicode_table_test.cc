/*
 * Compares IsPrintable and IsWhiteSpace with ICU's character data for each value from U+0000 to
 * U+10FFFF, surrogates included, and checks DecodeUtf8 on a table of accepted and refused byte
 * sequences.
 */
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "base/unicode.h"
#include "base/utf8.h"

namespace omnisum {
namespace {

TEST(IsPrintable, AgreesWithIcuForEveryCodePoint) {
  // Letters, marks, numbers, punctuation and symbols count as printable. Separators are outside
  // the mask, so the plain space is admitted by itself below and U+00A0 must come out unprintable.
  constexpr int kMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  int disagreements = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const bool expected = c == 0x20 || (U_GET_GC_MASK(c) & kMask) != 0;
    // The count rises only on a mismatch; the first nine are reported singly and the total is
    // checked after the loop.
    if (IsPrintable(static_cast<char32_t>(c)) != expected && ++disagreements < 10) {
      ADD_FAILURE() << std::hex << "U+" << c;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST(IsWhiteSpace, AgreesWithIcuForEveryCodePoint) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(IsWhiteSpace(static_cast<char32_t>(c)),
              u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0)
        << std::hex << "U+" << c;
  }
}

TEST(DecodeUtf8, StrictForms) {
  // A refused sequence yields U+FFFD with length 1 however many bytes it has. Moving on by that
  // length through e3 80 41 refuses e3, then 80, and still reads 41 as the letter A.
  const struct {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
  } rows[] = {
      {"A", 'A', 1, true},
      {"\xc2\xa0", 0xA0, 2, true},
      {"\xe3\x80\x80", 0x3000, 3, true},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      {"\xc0\xa0", 0xFFFD, 1, false},          // Overlong.
      {"\xc1\xbf", 0xFFFD, 1, false},          // Overlong.
      {"\xe0\x9f\xbf", 0xFFFD, 1, false},      // Overlong.
      {"\xf0\x8f\xbf\xbf", 0xFFFD, 1, false},  // Overlong.
      {"\xed\xa0\x80", 0xFFFD, 1, false},      // Surrogate.
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // Past U+10FFFF.
      {"\x80", 0xFFFD, 1, false},              // Stray continuation.
      {"\xe3\x80", 0xFFFD, 1, false},          // Truncated.
      {"\xe3\x80\x41", 0xFFFD, 1, false},      // Interrupted.
      {"\xf5\x80\x80\x80", 0xFFFD, 1, false},
      {"\xff", 0xFFFD, 1, false},
  };
  for (const auto& row : rows) {
    const Utf8Char c =
        DecodeUtf8(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size());
    EXPECT_EQ(c.code_point, row.code_point);
    EXPECT_EQ(c.length, row.length);
    EXPECT_EQ(c.valid, row.valid);
  }
}

}  // namespace
}  // namespace omnisum
