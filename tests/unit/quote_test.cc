#include "front/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace omnisum {
namespace {

TEST(QuoteText, Rows) {
  const struct {
    std::string_view in;
    std::string_view out;
  } rows[] = {
      {"", R"("")"},
      {"abc 123", R"("abc 123")"},
      {"\"\\", R"("\"\\")"},
      {"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
      {std::string_view("\x00\x01\x06\x0e\x1f\x7f", 6), R"("\x00\x01\x06\x0e\x1f\x7f")"},
      // Printable non-ASCII stands as it is: letters, marks, symbols, U+FFFD itself.
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xef\xbf\xbd",
       "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xef\xbf\xbd\""},
      {"e\xcc\x81", "\"e\xcc\x81\""},
      // Not printable: other spaces, C1 controls, format characters, unassigned.
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe3\x80\x80", R"("\u3000")"},
      {"\xef\xbf\xbf", R"("\uffff")"},  // The last four-digit one.
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      // Bytes outside well-formed UTF-8, each on its own.
      {"\xff", R"("\xff")"},
      {"\xc0\xa0", R"("\xc0\xa0")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xe3\x80"
       "a",
       R"("\xe3\x80a")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.in)));
    EXPECT_EQ(QuoteText(row.in), row.out);
  }
}

}  // namespace
}  // namespace omnisum
