#include "digest/trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "digest/digest.h"
#include "digest/trimmed_digest.h"
#include "tests/unit/result_text.h"

namespace omnisum {
namespace {

using testing_support::TextOf;

TEST(TrimWhiteSpace, Rows) {
  const struct {
    std::string_view in;
    std::string_view out;
  } rows[] = {
      {"abc\n", "abc"},
      {"abc", "abc"},
      {"  abc\r\n\t", "abc"},
      {" a b ", "a b"},
      {"", ""},
      {"\n \n  ", ""},
      {"\v\f\x1c", "\x1c"},  // Only the six ASCII spaces are white in ASCII.
      {"x\xc2\xa0", "x"},
      {"x\xa0", "x\xa0"},
      {"x\xc0\xa0", "x\xc0\xa0"},  // Overlong no-break space.
      {"\xe3\x80\x80x", "x"},
      {"\xc2\x85x\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81"
       "\x9f",
       "x"},
      {"x\xe2\x80\x8b", "x\xe2\x80\x8b"},  // A zero-width space is not white space.
      {"\xe2\x80 x", "\xe2\x80 x"},        // A truncated sequence stops the trim.
      {"x \xe2\x80", "x \xe2\x80"},
      {"x\xe3\xe3\x80\x80", "x\xe3"},  // A stray lead byte before a white character.
      {"\x80\xc2\xa0", "\x80"},
      {"\xed\xa0\x80 ", "\xed\xa0\x80"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {std::string_view(" \0 ", 3), std::string_view("\0", 1)},  // NUL is not white space.
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.in)));
    EXPECT_EQ(TrimWhiteSpace(row.in), row.out);
  }
}

std::string TrimmedInPieces(std::string_view algorithm, const std::string& input,
                            std::mt19937* random, std::size_t most) {
  TrimmedDigest digest;
  EXPECT_EQ(StartTrimmedDigest(algorithm, &digest), kNoError);
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t piece = std::min(input.size() - at, (*random)() % most);
    AbsorbTrimmed(&digest, reinterpret_cast<const unsigned char*>(input.data()) + at, piece);
    at += piece;
  }
  return TextOf(FinishTrimmed(&digest));
}

// However the input is cut into pieces, the streamed digest is that of the
// trimmed whole: characters split between pieces, white runs longer than
// what is held back, white runs that turn out to be inside the text.
TEST(TrimmedDigest, PiecesEqualTheTrimmedWhole) {
  const std::string_view atoms[] = {
      " ",        "\t",           "\n",   "a",    "\xc2\xa0",         "\xe3\x80\x80",
      "\xe3\x80", "\xe2\x80\x8a", "\xc2", "\xa0", "\xf0\x9f\x98\x80", "\xff",
      "\xe2",     "\xf0\x9f\x98"};
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    std::string input;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) input.append(atoms[random() % std::size(atoms)]);
    if (round % 7 == 0) input.append(std::string(random() % 20000, ' '));
    if (round % 11 == 0) input.append("z");
    if (round % 13 == 0) input.insert(0, std::string(random() % 10000, '\n'));
    const std::string expected = TextOf(StrHash("sha256sum", TrimWhiteSpace(input)));
    EXPECT_EQ(TrimmedInPieces("sha256sum", input, &random, 1 + random() % 9000), expected)
        << testing::PrintToString(input.substr(0, 200));
  }
}

TEST(TrimmedDigest, LongInnerAndTrailingRuns) {
  std::mt19937 random(7);
  const std::string runs = "x" + std::string(100000, ' ') + "\xe3\x80\x80" + "y";
  const std::string tail = std::string(50000, '\t') + "\xc2\xa0";
  for (const std::string& input : {runs, runs + tail, tail + runs, tail}) {
    EXPECT_EQ(TrimmedInPieces("sha512sum", input, &random, 70000),
              TextOf(StrHash("sha512sum", TrimWhiteSpace(input))));
  }
}

}  // namespace
}  // namespace omnisum
