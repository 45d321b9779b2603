/*
 * Checks the name pattern matcher and the syntax check that goes with it, by tables of rows, by
 * random patterns and names, and by inputs long enough to show bad growth in time. The rows and
 * the random rounds also go to the plainly written matcher in reference_matcher.h, so that a wrong
 * row can be told from a wrong matcher. That one answers -1 for a malformed pattern, 0 for no
 * match and 1 for a match, and each comparison turns this into the yes or no of the function under
 * test.
 */
#include "digest/name_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/unit/reference_matcher.h"

namespace omnisum {
namespace {

TEST(MatchNamePattern, Rows) {
  const struct {
    std::string_view pattern;
    std::string_view name;
    // False is for a well-formed pattern that does not match, such as the empty range [z-a]. A
    // malformed pattern has no place in these rows, since the reference's -1 equals neither 1 nor
    // 0.
    bool matches;
  } rows[] = {
      {"*", "", true},
      {"*", ".hidden", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.txt.gz", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcb", false},
      {"**", "abc", true},
      {"*", "a/b", false},  // Neither a star nor '?' crosses a '/'.
      {"a*", "a/", false},
      {"a?b", "a/b", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "\xc3\xa9", true},
      {"??", "\xc3\xa9", false},
      {"?", "\xff", true},
      {"??", "\xe3\x80", true},
      {"?", "\xe3\x80", false},
      {"?", "\xf0\x9f\x98\x80", true},  // U+1F600, four bytes.
      {"[^a]", "\xf0\x9f\x98\x80", true},
      {"?x", "\xf0\x9f\x98\x80x", true},
      {"????", "\xf0\x9f\x98\x80", false},
      {"[\xf0\x9f\x98\x80-\xf0\x9f\x99\x8f]", "\xf0\x9f\x98\x8e", true},
      {"[a-c]*", "banana", true},
      {"[a-c]*", "dog", false},
      {"[^a]*", "bee", true},
      {"[^a]*", "ant", false},
      {"[!a]", "!", true},
      {"[!a]", "b", false},
      {"[\\]a]", "]", true},
      {"[a\\-z]", "-", true},
      {"[a\\-z]", "b", false},
      {"[z-a]", "m", false},
      {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},
      // A range from ASCII to past it holds its ASCII part too.
      {"[z-\xc3\xa9]", "z", true},
      {"[z-\xc3\xa9]", "{", true},
      {"[z-\xc3\xa9]", "~", true},
      {"[z-\xc3\xa9]", "\xc3\xa9", true},
      {"[z-\xc3\xa9]", "y", false},
      {"[z-\xc3\xa9]", "\xc3\xaa", false},
      {"[~-\xc3\xbf]", "~", true},
      {"[~-\xc3\xbf]", "\x7f", true},
      {"[^~-\xc3\xbf]", "~", false},
      {"[^~-\xc3\xbf]", "}", true},
      {"[a-b~-\xc3\xbf]", "~", true},
      // Overlapping ranges past ASCII merge into one: [α-ωβ] and [βα-ω] hold γ.
      {"[\xce\xb1-\xcf\x89\xce\xb2]", "\xce\xb3", true},
      {"[\xce\xb2\xce\xb1-\xcf\x89]", "\xce\xb3", true},
      {"[^\xce\xb1-\xcf\x89\xce\xb2]", "\xce\xb3", false},
      {"[\xce\xb1-\xce\xb3\xce\xb2-\xcf\x89]", "\xcf\x80", true},
      {"[^a]", "\xff", true},
      {"[\xef\xbf\xbd]", "\xff", true},  // A bad byte is U+FFFD.
      {"[a-a]", "a", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"\\a", "a", true},
      {"a[1].txt", "a1.txt", true},
      {"a[1].txt", "a[1].txt", false},
      {"a\\[1].txt", "a[1].txt", true},
      {"A*", "a", false},
      {"[[]", "[", true},
      {"*\xc3", "x\xc3", true},  // A star may end inside a character.
      {"*??*x", "\xe3\x80\x80x", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MatchNamePattern(row.pattern, row.name), row.matches)
        << row.pattern << " ~ " << testing::PrintToString(std::string(row.name));
    EXPECT_EQ(reference::MatchPattern(row.pattern, row.name), row.matches ? 1 : 0) << row.pattern;
  }
}

// Inside a class '-' and ']' stand for themselves only when escaped, so "[+-]]" breaks off where
// the range wants its upper end, while "[+-\\]]" is whole. A class holds only well-formed UTF-8,
// but outside one a backslash takes any single byte, as in "a\\\xff".
TEST(IsWellFormedPattern, Rows) {
  const struct {
    std::string_view pattern;
    bool well_formed;
  } rows[] = {
      {"", true},        {"*", true},         {"[a]", true},          {"[^a]", true},
      {"[a-c]", true},   {"[\\-]", true},     {"[a\\]]", true},       {"[[]", true},
      {"\\*", true},     {"a\\\xff", true},   {"[\\\xc3\xa9]", true}, {"[", false},
      {"[a", false},     {"[]", false},       {"[^]", false},         {"[]a]", false},
      {"[-a]", false},   {"[a-c-e]", false},  {"[a--]", false},       {"[a-]", false},
      {"[\xff]", false}, {"[a-\xff]", false}, {"\\", false},          {"a\\", false},
      {"[\\", false},    {"[a-", false},      {"[^", false},          {"[+-]]", false},
      {"[a-]x]", false}, {"[^+-]]", false},   {"[+-\\]]", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsWellFormedPattern(row.pattern), row.well_formed) << row.pattern;
    // The reference yields -1 only when it cannot parse the pattern, so 0 and 1 both mean
    // well-formed, whatever the empty name does.
    EXPECT_EQ(reference::MatchPattern(row.pattern, "") >= 0, row.well_formed) << row.pattern;
    if (!row.well_formed) {
      // Against its own text the pattern would match if a broken '[' or a trailing backslash were
      // taken literally.
      EXPECT_FALSE(MatchNamePattern(row.pattern, row.pattern));
      // However the text after it reads, a malformed class matches nothing.
      for (std::string_view name : {"+", "]", "A", "x", "a"}) {
        // A lenient reading would accept some of these: 'A' (0x41) lies between '+' (0x2b) and ']'
        // (0x5d), so it would match "[+-]]" read as one range, and 'x' (0x78) would match the
        // negated one.
        EXPECT_FALSE(MatchNamePattern(row.pattern, name)) << row.pattern << " ~ " << name;
      }
    }
  }
}

TEST(IsWellFormedPattern, ReportsSlashesInsideClassesAndEscapes) {
  std::vector<std::size_t> hidden;
  // The slashes at 1, 5 and 8 separate elements and are left out; those at 3, in the class, and at
  // 7, after the backslash, are reported by byte offset.
  EXPECT_TRUE(IsWellFormedPattern("a/[/]/\\//b", &hidden));
  EXPECT_EQ(hidden, (std::vector<std::size_t>{3, 7}));
}

// A class with a range from an ASCII character to one past ASCII, the two
// halves of which the matcher keeps apart.
std::string CrossingRange(std::mt19937* random) {
  // These stand for themselves in a class and lie below every upper end, so the class is always
  // well-formed and its range never empty. "[c-\xc3\xa9]" holds c, d, e and U+00E9, but not a, b
  // or U+00EA.
  const std::string_view lows[] = {"*", "a", "c", "e"};
  const std::string_view highs[] = {"\xc3\xa0", "\xc3\xa9", "\xc3\xbf", "\xf0\x9f\x98\x80"};
  std::string atom = (*random)() % 2 == 0 ? "[" : "[^";
  atom.append(lows[(*random)() % std::size(lows)]);
  atom.push_back('-');
  atom.append(highs[(*random)() % std::size(highs)]);
  atom.push_back(']');
  return atom;
}

// The automaton and the exhaustive reference agree on random small patterns
// and names over an alphabet that holds every kind of trouble.
TEST(MatchName, AgreesWithTheReference) {
  // The last five classes hold items out of order, touching, overlapping,
  // held in another and empty.
  const std::string_view pattern_atoms[] = {"*",
                                            "?",
                                            "a",
                                            "b",
                                            "[ab]",
                                            "[^a]",
                                            "[a-c]",
                                            "\\*",
                                            "\xc3\xa9",
                                            "\xc3",
                                            "[\xc3\xa9-\xc3\xbf]",
                                            "[^\xc3\xa9]",
                                            "[d-ea-b]",
                                            "[a-eb-c]",
                                            "[^cz-ab-c]",
                                            "[\xc3\xbf\xc3\xa0-\xc3\xa9"
                                            "a\xc3\xa8-\xc3\xaa]",
                                            "[^\xc3\xaa-\xc3\xbf\xc3\xa0"
                                            "d]",
                                            "\xf0\x9f\x98\x80",
                                            "[\xf0\x9f\x98\x80-\xf4\x8f\xbf\xbf]"};
  // Neighbouring pieces may join: "\xc3" followed by "\xa9" makes a whole U+00E9, which a '?' then
  // takes in one step. No piece holds a '/', so the rule about slashes rests on the rows above.
  const std::string_view name_atoms[] = {
      "a",        "b",        "c",        "d",    "e",    "*",    "\xc3\xa9",         "\xc3\xaa",
      "\xc3\xab", "\xc3\xbf", "\xc3\xa0", "\xc3", "\xa9", "\xff", "\xf0\x9f\x98\x80", "\xf0\x9f"};
  // The seed is fixed, so a failure comes back on the next run.
  std::mt19937 random(99);
  for (int round = 0; round < 20000; ++round) {
    std::string pattern;
    std::string name;
    for (int i = static_cast<int>(random() % 6); i > 0; --i) {
      if (random() % 4 == 0) {
        pattern.append(CrossingRange(&random));
      } else {
        pattern.append(pattern_atoms[random() % std::size(pattern_atoms)]);
      }
    }
    for (int i = static_cast<int>(random() % 8); i > 0; --i) {
      name.append(name_atoms[random() % std::size(name_atoms)]);
    }
    // Each atom is well-formed by itself and so is any string of them; the reference's -1, which
    // would pass for no match here, does not arise.
    ASSERT_EQ(MatchNamePattern(pattern, name), reference::MatchPattern(pattern, name) == 1)
        << testing::PrintToString(pattern) << " ~ " << testing::PrintToString(name);
  }
}

// Backtracking matchers take exponential time here; the automaton takes one
// pass over the name.
TEST(MatchName, ManyStarsAgainstALongName) {
  const std::string name(100000, 'a');
  // The name has no b, so a backtracking matcher learns of the failure only after trying every way
  // to share the letters among the stars.
  EXPECT_FALSE(MatchNamePattern("a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(MatchNamePattern("a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", name));
  std::string stars;
  for (int i = 0; i < 2000; ++i) stars.append("*a");
  // The 2000 atoms need one a each and the stars share the 1000 that remain; with a b appended no
  // sharing helps.
  EXPECT_TRUE(MatchNamePattern(stars, std::string(3000, 'a')));
  EXPECT_FALSE(MatchNamePattern(stars + "b", std::string(3000, 'a')));
}

}  // namespace
}  // namespace omnisum
