/*
 * Holds IsPrintable and IsWhiteSpace against ICU's answers for each code point from 0 to 0x10FFFF,
 * surrogates included. Both tests share a fixture whose SetUp skips them when ICU's Unicode
 * version is not the table's; a skip there keeps the test's body from running.
 */
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstring>

#include "base/unicode.h"

namespace omnisum {
namespace {

// The Unicode version of base/printable_table.inc. Another ICU answers by
// another version, and the table is not wrong for differing from it.
constexpr char kTableUnicodeVersion[] = "15.0";

class UnicodeTable : public testing::Test {
 protected:
  void SetUp() override {
    if (std::strcmp(U_UNICODE_VERSION, kTableUnicodeVersion) != 0) {
      GTEST_SKIP() << "the installed ICU has Unicode " << U_UNICODE_VERSION
                   << ", the table Unicode " << kTableUnicodeVersion;
    }
  }
};

TEST_F(UnicodeTable, IsPrintableAgreesWithIcuForEveryCodePoint) {
  constexpr int kMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  int disagreements = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // U+0020 is named apart because its category, a separator, lies outside the mask.
    const bool expected = c == 0x20 || (U_GET_GC_MASK(c) & kMask) != 0;
    // The count rises only on a mismatch; the first nine are printed.
    if (IsPrintable(static_cast<char32_t>(c)) != expected && ++disagreements < 10) {
      ADD_FAILURE() << std::hex << "U+" << c;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST_F(UnicodeTable, IsWhiteSpaceAgreesWithIcuForEveryCodePoint) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(IsWhiteSpace(static_cast<char32_t>(c)),
              u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0)
        << std::hex << "U+" << c;
  }
}

}  // namespace
}  // namespace omnisum
