/*
 * Checks the strict decoding of a single UTF-8 character and the count of bytes left waiting when
 * a piece of input ends inside one. Each test runs a table of byte strings through one function,
 * DecodeUtf8 or UnfinishedCharacter. The row's bytes are put into the trace, so that a failure
 * names its input.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace omnisum {
namespace {

TEST(DecodeUtf8, StrictForms) {
  const struct {
    std::string_view bytes;
    char32_t code_point;
    // An invalid row expects length 1 however many bytes it holds: of "\xe3\x80\x41" only 0xE3 is
    // used up, which leaves 0x80 and 'A' to be decoded in their turn.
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
    SCOPED_TRACE(testing::PrintToString(std::string(row.bytes)));
    const Utf8Char c =
        DecodeUtf8(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size());
    EXPECT_EQ(c.code_point, row.code_point);
    EXPECT_EQ(c.length, row.length);
    EXPECT_EQ(c.valid, row.valid);
  }
}

// A character cut at the end of a piece: the bytes that wait for the rest.
TEST(UnfinishedCharacter, CountsTheBytesOfACutCharacter) {
  const struct {
    std::string_view bytes;
    // Counted from the lead byte: in "a\xe3\x80" the lead 0xE3 calls for three bytes and two are
    // there, so 2; a complete character gives 0.
    std::size_t unfinished;
  } rows[] = {
      {"", 0},
      {"a", 0},
      {"\xc2", 1},
      {"a\xe3\x80", 2},
      {"\xe3\x80\x80", 0},
      {"\xf0\x9f\x98", 3},
      {"\xf0\x9f\x98\x80", 0},
      {"\x80\x80", 0},  // Continuation bytes without a lead wait for nothing.
      {"\xff", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.bytes)));
    EXPECT_EQ(UnfinishedCharacter(reinterpret_cast<const unsigned char*>(row.bytes.data()),
                                  row.bytes.size()),
              row.unfinished);
  }
}

}  // namespace
}  // namespace omnisum
