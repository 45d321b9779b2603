/*
 * Checks the cleaning of paths as text: repeated slashes and single dots go, and each ".." takes
 * away the element before it. With nothing before it, a ".." stays in a relative path but vanishes
 * at the root. Joining and making absolute are held to the same cleaned form.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace omnisum {
namespace {

TEST(CleanPath, Rows) {
  const struct {
    std::string_view in;
    std::string_view out;
  } rows[] = {
      // Unchanged.
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a", "a"},
      {"a/b", "a/b"},
      {"/a/b", "/a/b"},
      {"..", ".."},
      // Repeated and trailing slashes.
      {"a//b", "a/b"},
      {"//a///b//", "/a/b"},
      {"a/", "a"},
      {"///", "/"},
      // Dot elements.
      {"./a", "a"},
      {"a/./b/.", "a/b"},
      {"/./", "/"},
      {"././.", "."},
      // Dot-dot elements.
      {"a/..", "."},
      {"a/b/../c", "a/c"},
      {"/..", "/"},
      {"/a/..", "/"},
      {"/../a", "/a"},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"a/../..", ".."},
      {"a/../../b", "../b"},
      {"/a/../../b", "/b"},
      {"..a/b..", "..a/b.."},
      {".a/...", ".a/..."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CleanPath(row.in), row.out) << row.in;
    EXPECT_EQ(CleanPath(CleanPath(row.in)), CleanPath(row.in)) << row.in;
  }
}

TEST(JoinCleanElement, EqualsCleaningTheJoin) {
  for (std::string_view dir : {".", "/", "a", "/a/b", "..", "../x"}) {
    // For "/" the join is "//n" and for "." it is "./n", so merely appending "/n" would be wrong
    // for both: "/n" and "n" are due.
    EXPECT_EQ(JoinCleanElement(dir, "n"), CleanPath(std::string(dir) + "/n")) << dir;
  }
}

TEST(LastElement, Rows) {
  EXPECT_EQ(LastElement(""), ".");
  EXPECT_EQ(LastElement("///"), "/");
  EXPECT_EQ(LastElement("/a/b//"), "b");
  EXPECT_EQ(LastElement("b"), "b");
}

TEST(MakeAbsolute, Rows) {
  EXPECT_EQ(MakeAbsolute(".", "/home/u"), "/home/u");
  EXPECT_EQ(MakeAbsolute("../x/", "/home/u"), "/home/x");
  EXPECT_EQ(MakeAbsolute("/tmp//y/", "/home/u"), "/tmp/y");
  // The first ".." removes "a"; the two left over stop at the root.
  EXPECT_EQ(MakeAbsolute("../../..", "/a"), "/");
}

}  // namespace
}  // namespace omnisum
