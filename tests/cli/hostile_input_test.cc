// Input chosen to hurt: patterns that make backtracking matchers explode,
// nesting deep enough to exhaust a recursive expander's stack, arguments at
// the system's size limit, every byte value in names, and huge folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "tests/support.h"

namespace omnisum {
namespace {

namespace ts = testing_support;

// Gives one link of the program, named md5sum, arguments and folders that are costly to expand,
// and checks that it still ends with the exact lines expected. The files are empty, made by Touch,
// so every line carries the same digest and the work lies in matching, sorting and dropping
// duplicates. Md5 runs in the scratch folder, so patterns and expected paths are relative to it.
class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ts::MakeScratchDirectory();
    exe_ = ts::LinkAs(dir_, "md5sum");
  }
  void TearDown() override { ts::RemoveTree(dir_); }
  ts::RunResult Md5(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"md5sum"};
    argv.insert(argv.end(), args.begin(), args.end());
    ts::RunOptions options;
    options.working_directory = dir_;
    return ts::Run(exe_, argv, options);
  }
  void Touch(const std::string& name) {
    const int fd = open((dir_ + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  std::string dir_;
  std::string exe_;
};

TEST_F(HostileInputTest, ManyStarsAgainstLongNames) {
  ts::MakeDirectory(dir_ + "/long");
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Four digits and 246 letters make 250 bytes, just within the 255 that common Linux file
    // systems allow.
    const std::string name = "long/" + std::to_string(1000 + i) + std::string(246, 'a');
    Touch(name);
    expected += ts::ExpectedHex("md5sum", "") + "  " + name + "\n";
  }
  // No name ends in 'b', so a matcher that backtracks over every star would try each way of
  // sharing out the letters before it gives up.
  EXPECT_EQ(Md5({"long/*a*a*a*a*a*a*a*a*a*a*a*a*b"}).out, "");
  EXPECT_EQ(Md5({"long/*a*a*a*a*a*a*a*a*a*a*a*a*a"}).out, expected);
}

TEST_F(HostileInputTest, NestingPastTheLimit) {
  ts::MakeDirectory(dir_ + "/x");
  for (int levels : {100, 9999, 10000, 60000}) {
    std::string pattern;
    for (int i = 0; i < levels; ++i) pattern += "*/";
    const ts::RunResult r = Md5({pattern + "x"});
    EXPECT_EQ(r.out, "") << levels;
    EXPECT_EQ(r.status, 0) << levels;
  }
}

TEST_F(HostileInputTest, ArgumentsAtTheSizeLimit) {
  // Linux takes no single argument longer than 128 KiB, its NUL included.
  constexpr std::size_t kLongest = 128 * 1024 - 1;
  std::string plain(kLongest, 'p');
  // Grows by 2 from 1 to exactly 131071 bytes and then asks for 65535 letters, more than a file
  // name can hold.
  std::string name_pattern = "*";
  while (name_pattern.size() + 2 <= kLongest) name_pattern += "a*";
  std::string classes;
  while (classes.size() + 6 <= kLongest) classes += "[^/]/";
  Touch("aaa");
  // The three long arguments match nothing and must not stop the fourth, whose backslash makes the
  // second 'a' literal, so it matches "aaa".
  const ts::RunResult r = Md5({plain, name_pattern, classes, "a\\a*"});
  EXPECT_EQ(r.out, ts::ExpectedHex("md5sum", "") + "  aaa\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(HostileInputTest, EveryByteValueInNames) {
  std::vector<std::string> names;
  // A name can hold neither NUL nor '/', which leaves 254 names.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    if (byte == '/') continue;
    names.push_back(std::string("n") + static_cast<char>(byte));
    Touch(names.back());
  }
  // std::string compares bytes as unsigned, so 0x80 and above come after ASCII.
  std::sort(names.begin(), names.end());
  std::string expected;
  for (const std::string& name : names)
    expected += ts::ExpectedHex("md5sum", "") + "  " + name + "\n";
  EXPECT_EQ(Md5({"n*"}).out, expected);
  EXPECT_EQ(Md5({"n?"}).out, expected);
  // "n*" is among these names and matches all of them as a pattern, yet each still gets one line.
  EXPECT_EQ(Md5(names).out, expected);  // Each one given plainly.
}

TEST_F(HostileInputTest, AFolderOfHundredThousandEntries) {
  ts::MakeDirectory(dir_ + "/big");
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i) Touch("big/" + std::to_string(kCount + i));
  // The names run from 100000 to 199999, so both patterns match every file and each path turns up
  // twice before duplicates go.
  const ts::RunResult r = Md5({"big/*", "big/1*"});
  ASSERT_EQ(r.status, 0);
  const std::string empty = ts::ExpectedHex("md5sum", "");
  std::size_t lines = 0;
  std::string previous;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    ASSERT_EQ(line.substr(0, 34), empty + "  ");
    // Strictly less, so a repeated line fails as well as one out of order. The digest part is the
    // same throughout, which leaves the paths to decide.
    ASSERT_LT(previous, line);
    previous = line;
    ++lines;
    at = end + 1;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace omnisum
