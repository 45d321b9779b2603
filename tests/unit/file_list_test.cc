/*
 * Checks that GetFileList turns paths and patterns into one list, sorted by bytes and without
 * repeats. The fixture builds a scratch folder and makes it the working directory, so relative
 * arguments are looked up there and TearDown must go back before removing it. The expected lists
 * spell out what that folder holds, so a new entry in SetUp can change the results of several
 * tests.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "tests/scratch.h"

namespace omnisum {
namespace {

using testing_support::MakeDirectory;
using testing_support::WriteFile;
using Paths = std::vector<std::string>;

class GetFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Kept before the chdir below, after which the old folder could no longer be asked for.
    previous_ = here;
    root_ = testing_support::MakeScratchDirectory();
    ASSERT_EQ(chdir(root_.c_str()), 0);
    for (const char* dir : {"dir", "dir/a", "dir/b", "dir/c", "dir/a/deep", "sub"}) {
      MakeDirectory(dir);
    }
    // Some names look like patterns or are awkward bytes: "a[1].txt" beside "a1.txt" tells a
    // literal bracket from a class, and "\xff" is not valid UTF-8.
    for (const char* file : {"a.txt", "b.txt", "z.txt", ".hidden", "-", "a1.txt", "a[1].txt",
                             "dir/a/x", "dir/b/x", "dir/c/y", "dir/a/deep/x", "sub/one.log",
                             "caf\xc3\xa9", "star*", "sp ace", "line\nfeed", "\xff"}) {
      WriteFile(file, "content");
    }
    // The target does not exist, so a check that follows links would drop this entry; PlainPaths
    // expects it listed.
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    ASSERT_EQ(symlink("dir", "dirlink"), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    testing_support::RemoveTree(root_);
  }
  std::string previous_;
  std::string root_;
};

// Plain paths come back as spelled, and repeats are judged by that spelling: "./a.txt" and "a.txt"
// are one file but stay two entries. A folder stands for itself, not its contents.
TEST_F(GetFileListTest, PlainPaths) {
  const struct {
    Paths args;
    Paths expected;
  } rows[] = {
      {{"b.txt", "a.txt", "b.txt"}, {"a.txt", "b.txt"}},
      {{"z.txt", "b.txt", "z.txt", "a.txt", "b.txt", "-", "z.txt", "dir", "a.txt", "-", "b.txt"},
       {"-", "a.txt", "b.txt", "dir", "z.txt"}},
      {{"z.txt", "a.txt"}, {"a.txt", "z.txt"}},
      {{"missing"}, {}},
      {{"dir"}, {"dir"}},
      {{"dangling"}, {"dangling"}},
      {{"-"}, {"-"}},
      {{"./a.txt", "a.txt"}, {"./a.txt", "a.txt"}},
      {{"dir//a/../b/x"}, {"dir//a/../b/x"}},
      {{""}, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(GetFileList(row.args), row.expected);
}

// Unlike plain paths, what a pattern finds is cleaned: "./[ab].txt" gives "a.txt". A pattern is
// not tried as a literal name first, so "a[1].txt" finds only a1.txt although a file of that very
// name exists.
TEST_F(GetFileListTest, Patterns) {
  const struct {
    Paths args;
    Paths expected;
  } rows[] = {
      {{"*.txt"}, {"a.txt", "a1.txt", "a[1].txt", "b.txt", "z.txt"}},
      {{"a.txt", "*.txt"}, {"a.txt", "a1.txt", "a[1].txt", "b.txt", "z.txt"}},
      {{"z.txt", "*.txt", "b.txt", "[ab].txt", "*.txt", "./a.txt", "*1.txt", "*.txt"},
       {"./a.txt", "a.txt", "a1.txt", "a[1].txt", "b.txt", "z.txt"}},
      {{"./a.txt", "[ab].txt"}, {"./a.txt", "a.txt", "b.txt"}},
      {{"./[ab].txt"}, {"a.txt", "b.txt"}},
      {{".h*"}, {".hidden"}},
      {{"[^a-z.]*"}, {"-", "\xff"}},
      {{"a[1].txt"}, {"a1.txt"}},
      {{"a\\[1].txt"}, {"a[1].txt"}},
      {{"star\\*"}, {"star*"}},
      {{"caf?"}, {"caf\xc3\xa9"}},
      {{"sp?ace", "line?feed"}, {"line\nfeed", "sp ace"}},
      {{"dir/*/x"}, {"dir/a/x", "dir/b/x"}},
      {{"*/*/x"}, {"dir/a/x", "dir/b/x", "dirlink/a/x", "dirlink/b/x"}},
      {{"d*/a/*/x"}, {"dir/a/deep/x", "dirlink/a/deep/x"}},
      {{"dir/?/deep"}, {"dir/a/deep"}},
      {{"dir/../sub/*.log"}, {"sub/one.log"}},
      {{"*/"}, {}},
      {{"*//x"}, {}},
      {{"dir/a//*"}, {"dir/a/deep", "dir/a/x"}},
      {{"[a/b]*"}, {}},
      {{"dir\\/a/*"}, {}},
      {{"[a.txt"}, {}},
      {{"a.tx\\"}, {}},
      {{"nosuchdir/*"}, {}},
      {{"a.txt/*"}, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(GetFileList(row.args), row.expected) << testing::PrintToString(row.args);
  }
}

// A range cannot end in an unescaped ']': the class is malformed and lists
// nothing, though ']' ending it would give a class that holds every entry.
TEST_F(GetFileListTest, ARangeEndingInABracketListsNothing) {
  MakeDirectory("brackets");
  for (const char* file : {"brackets/+", "brackets/]", "brackets/A", "brackets/x"}) {
    WriteFile(file, "content");
  }
  for (const char* pattern : {"brackets/[+-]]", "brackets/[a-]x]", "brackets/[^a-]]"}) {
    EXPECT_EQ(GetFileList({pattern}), Paths{}) << pattern;
  }
  // Escaped, the ']' ends the range: '+' (0x2b) to ']' (0x5d) takes in 'A' (0x41) but not 'x'
  // (0x78).
  EXPECT_EQ(GetFileList({"brackets/[+-\\]]"}), (Paths{"brackets/+", "brackets/A", "brackets/]"}));
}

TEST_F(GetFileListTest, AbsolutePatternsAreCleaned) {
  const Paths found = GetFileList({"/" + root_ + "//sub//*.log"});
  EXPECT_EQ(found, Paths{root_ + "/sub/one.log"});
  // "/." is no pattern, so it stays uncleaned, and it sorts before the entries found under the
  // root.
  EXPECT_EQ(GetFileList({"/.", "/*"}).front(), "/.");
}

// A pattern whose folder part is the root itself lists "/": the split stops at
// the '/' that is the first byte.
TEST_F(GetFileListTest, PatternsUnderTheRoot) {
  Paths entries;
  Paths a_to_t;
  DIR* root = opendir("/");
  ASSERT_NE(root, nullptr);
  while (const dirent* entry = readdir(root)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back("/" + name);
    if (name[0] >= 'a' && name[0] <= 't') a_to_t.push_back("/" + name);
  }
  closedir(root);
  // readdir gives entries in no set order, while GetFileList's result is sorted.
  std::sort(entries.begin(), entries.end());
  std::sort(a_to_t.begin(), a_to_t.end());
  ASSERT_FALSE(a_to_t.empty());
  EXPECT_EQ(GetFileList({"/*"}), entries);
  EXPECT_EQ(GetFileList({"/[a-t]*"}), a_to_t);
  // The fixture's own path with its first folder's last byte a '?', as
  // "/tm?/omnisum-test-…/sub/*.log". qemu-user lists its sysroot for "/" but
  // opens the fixture's own path, so there the root's listing lacks it.
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    std::printf(
        "skipped part: the fixture's path as a pattern under the root: under qemu-user "
        "the root's listing is the emulator's sysroot\n");
    return;
  }
  // The search starts at 1 to pass over the leading '/'. For "/tmp/x" it finds 4, and byte 3, the
  // 'p', becomes the '?'.
  const std::size_t second_slash = root_.find('/', 1);
  ASSERT_NE(second_slash, std::string::npos);
  std::string pattern = root_ + "/sub/*.log";
  pattern[second_slash - 1] = '?';
  EXPECT_EQ(GetFileList({pattern}), Paths{root_ + "/sub/one.log"}) << pattern;
}

TEST_F(GetFileListTest, StarAloneNeverYieldsDotEntries) {
  const Paths all = GetFileList({"*"});
  // Twelve files, two folders and two links at the top level; .hidden is among them, as a star
  // does match a leading dot.
  EXPECT_EQ(all.size(), 16u);
  for (const std::string& p : all) {
    EXPECT_NE(p, ".");
    EXPECT_NE(p, "..");
  }
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // Last only if bytes compare as unsigned; as a signed char 0xff is -1 and would come first.
  EXPECT_EQ(all.back(), "\xff");
}

// Deep nesting is walked without recursion. A link to its own folder lets
// one real folder stand for thirty levels, each expanded by listing.
TEST_F(GetFileListTest, DeepNesting) {
  ASSERT_EQ(symlink(".", "sub/l"), 0);
  std::string pattern = "sub";
  std::string expected = "sub";
  for (int i = 0; i < 30; ++i) {
    // A class of one letter matches just "l" but still makes the level a pattern. Thirty links
    // stay below the 40 that Linux follows in one path.
    pattern += "/[l]";
    expected += "/l";
  }
  EXPECT_EQ(GetFileList({pattern + "/*.log"}), Paths{expected + "/one.log"});
  // The link lets stars go on matching "l", but sub holds no x, so nothing is found. At 20000
  // levels the pattern is 40001 bytes long, far beyond Linux's 4096-byte path limit.
  for (int levels : {9999, 10000, 20000}) {
    std::string deep;
    for (int i = 0; i < levels; ++i) deep += "*/";
    EXPECT_EQ(GetFileList({deep + "x"}), Paths{}) << levels;
  }
}

}  // namespace
}  // namespace omnisum
