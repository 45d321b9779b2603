// --exclude's patterns: what they are, and which paths from the top they
// leave out.
#include "tree/exclusion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace omnisum {
namespace {

// A refused text is noted but not fatal: EXPECT_EQ goes on, so the caller may match against a list
// that lacks the pattern, and its failures then follow from the one printed here.
std::vector<ExcludePattern> Compiled(const std::vector<std::string_view>& texts) {
  std::vector<ExcludePattern> patterns;
  for (const std::string_view text : texts) {
    const std::string error = AddExcludePattern(text, &patterns);
    EXPECT_EQ(error, "") << text;
  }
  return patterns;
}

TEST(ExclusionTest, PathsMatchByTheirNameOrFromTheTop) {
  const struct {
    std::string_view pattern;
    std::string_view path;
    bool excluded;
    bool inside;  // IsExcludedOrInside: the path or a folder on its way.
  } rows[] = {
      // No '/': a name at any depth, and the whole name.
      {"cache", "cache", true, true},
      {"cache", "var/cache", true, true},
      {"cache", "a/b/c/cache", true, true},
      {"cache", "var/cache/apt/x.deb", false, true},
      {"cache", "cachex", false, false},
      {"cache", "var/acache", false, false},
      {"*.o", "a/b.o", true, true},
      {"*.o", ".o", true, true},
      {"*.o", "b.o/x", false, true},
      {"a*", "a/b", false, true},  // A star never stands for a '/'.
      {"a*", "b/a", true, true},
      // With '/': the path from the top, name by name.
      {"var/cache", "var/cache", true, true},
      {"var/cache", "x/var/cache", false, false},
      {"var/cache", "var", false, false},
      {"var/cache", "var/cache/apt", false, true},
      {"var/cache", "var/cachex/y", false, false},
      {"*/cache", "var/cache", true, true},
      {"*/cache", "a/b/cache", false, false},
      {"v*r/c?che", "var/cache", true, true},
      {"v*r/c?che", "var/x/cache", false, false},
      // A leading '/' stands for the top.
      {"/cache", "cache", true, true},
      {"/cache", "a/cache", false, false},
      {"/cache", "cache/x", false, true},
      {"/var/cache", "var/cache", true, true},
      {"/var/cache", "x/var/cache", false, false},
      // Classes over characters, escapes.
      {"[ab]?", "x/a1", true, true},
      {"[ab]?", "b\xc3\xa9", true, true},
      {"[ab]?", "c1", false, false},
      {"[^ab]*", "c1", true, true},
      {"[^ab]*", "a1", false, false},
      {"\\*", "x/*", true, true},
      {"\\*", "x/ab", false, false},
      {"d\\[1]", "d[1]", true, true},
      {"d\\[1]", "d1", false, false},
  };
  for (const auto& row : rows) {
    // A list of this row's pattern alone, so no other row's pattern can bring about the match.
    const std::vector<ExcludePattern> patterns = Compiled({row.pattern});
    EXPECT_EQ(IsExcluded(patterns, row.path), row.excluded) << row.pattern << " " << row.path;
    // The two answers part only below a match: for "cache" and "var/cache/apt/x.deb" the last
    // name, x.deb, does not match, yet the folder var/cache on the way does. No row is excluded
    // without being inside too.
    EXPECT_EQ(IsExcludedOrInside(patterns, row.path), row.inside) << row.pattern << " " << row.path;
  }
}

TEST(ExclusionTest, AnyPatternOfSeveralExcludes) {
  const std::vector<ExcludePattern> patterns = Compiled({"*.tmp", "var/cache", "proc"});
  // These three paths match the first, second and third pattern in turn, so a search that stopped
  // at the first pattern would fail here.
  EXPECT_TRUE(IsExcluded(patterns, "home/u/x.tmp"));
  EXPECT_TRUE(IsExcluded(patterns, "var/cache"));
  EXPECT_TRUE(IsExcluded(patterns, "proc"));
  EXPECT_FALSE(IsExcluded(patterns, "var/lib"));
  EXPECT_FALSE(IsExcluded({}, "anything"));
  EXPECT_FALSE(IsExcludedOrInside({}, "any/thing"));
}

TEST(ExclusionTest, WhatIsNoPatternIsRefused) {
  // Among these are classes left open, a backslash with nothing after it, empty names beside a
  // '/', and the names "." and "..". One leading '/' is fine, as "/cache" above shows, but "/" has
  // no name after it.
  for (const std::string_view text : {"", "[", "a[b", "[]", "[-a]", "x\\", "/", "//a", "a//b", "a/",
                                      "./a", "a/../b", ".", "..", "[/]", "a\\/b"}) {
    // New for each text, so one wrongly accepted does not fail the emptiness check of those after
    // it.
    std::vector<ExcludePattern> patterns;
    EXPECT_NE(AddExcludePattern(text, &patterns), "") << text;
    EXPECT_TRUE(patterns.empty()) << text;
  }
}

}  // namespace
}  // namespace omnisum
