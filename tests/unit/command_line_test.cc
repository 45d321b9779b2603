/*
 * Feeds lists of words to ParseCommandLine and checks the outcome, the message and, where the
 * program would run, the parsed options. The table covers where scanning stops, options with and
 * without a value, help requests and the error texts. A separate test passes a very long list to
 * show that words are handled in order and that the last setting of an option wins.
 */
#include "front/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace omnisum {
namespace {

// One case: the words given, then what the parser must report. The columns author, install and
// positional are compared only when outcome is kRun.
struct Row {
  std::vector<std::string_view> words;
  ParseOutcome outcome;
  std::string message;
  bool author;
  std::string install;
  std::vector<std::string> positional;
};

constexpr auto kRun = ParseOutcome::kRun;
constexpr auto kHelp = ParseOutcome::kHelp;
constexpr auto kError = ParseOutcome::kError;

// A bare -author does not take the next word: "-author", "false" gives author true and leaves
// "false" as a positional word. By contrast -install takes whatever follows, so "-install", "-x",
// "y" sets install to "-x". One dash and two mean the same, and messages about a well-formed
// option show one dash, so "--v=1" reports "-v", while a syntax error repeats the word as typed. A
// refused boolean value is quoted with escapes: a double quote gains a backslash and the byte 0xff
// appears as \xff.
TEST(ParseCommandLine, Rows) {
  const Row rows[] = {
      // Scanning stops at the first word that is not an option.
      {{}, kRun, "", false, "", {}},
      {{"a.txt", "-author"}, kRun, "", false, "", {"a.txt", "-author"}},
      {{"-", "-author"}, kRun, "", false, "", {"-", "-author"}},
      {{"", "-author"}, kRun, "", false, "", {"", "-author"}},
      {{"--", "-x"}, kRun, "", false, "", {"-x"}},
      {{"--", "--"}, kRun, "", false, "", {"--"}},
      {{"-author", "--", "x"}, kRun, "", true, "", {"x"}},
      // Boolean option: bare, or its value in the same word.
      {{"-author"}, kRun, "", true, "", {}},
      {{"--author"}, kRun, "", true, "", {}},
      {{"-author", "false"}, kRun, "", true, "", {"false"}},
      {{"-author=false"}, kRun, "", false, "", {}},
      {{"-author=0"}, kRun, "", false, "", {}},
      {{"-author=F"}, kRun, "", false, "", {}},
      {{"-author=FALSE"}, kRun, "", false, "", {}},
      {{"-author=False"}, kRun, "", false, "", {}},
      {{"-author=f"}, kRun, "", false, "", {}},
      {{"--author=1"}, kRun, "", true, "", {}},
      {{"-author=t"}, kRun, "", true, "", {}},
      {{"-author=T"}, kRun, "", true, "", {}},
      {{"-author=TRUE"}, kRun, "", true, "", {}},
      {{"-author=True"}, kRun, "", true, "", {}},
      {{"-author=true", "-author=false"}, kRun, "", false, "", {}},
      // Text option: value in the word, or the next word whatever it is.
      {{"-install", "dir"}, kRun, "", false, "dir", {}},
      {{"-install", "-x", "y"}, kRun, "", false, "-x", {"y"}},
      {{"--install=a=b"}, kRun, "", false, "a=b", {}},
      {{"-install=", "f"}, kRun, "", false, "", {"f"}},
      {{"-install", "a", "-install", "b"}, kRun, "", false, "b", {}},
      {{"-install", "a", "-install="}, kRun, "", false, "", {}},
      {{"-install", ""}, kRun, "", false, "", {}},
      // Help requests.
      {{"-h"}, kHelp, "", false, "", {}},
      {{"--help"}, kHelp, "", false, "", {}},
      {{"-help=1"}, kHelp, "", false, "", {}},
      {{"-h=", "x"}, kHelp, "", false, "", {}},
      {{"-h", "-v"}, kHelp, "", false, "", {}},
      // Errors, in their four forms; the first one met wins.
      {{"-v", "-h"}, kError, "flag provided but not defined: -v", false, "", {}},
      {{"--v=1"}, kError, "flag provided but not defined: -v", false, "", {}},
      {{"-Author"}, kError, "flag provided but not defined: -Author", false, "", {}},
      {{"-helpx"}, kError, "flag provided but not defined: -helpx", false, "", {}},
      {{"---x"}, kError, "bad flag syntax: ---x", false, "", {}},
      {{"---h"}, kError, "bad flag syntax: ---h", false, "", {}},
      {{"-=x"}, kError, "bad flag syntax: -=x", false, "", {}},
      {{"--="}, kError, "bad flag syntax: --=", false, "", {}},
      {{"-install"}, kError, "flag needs an argument: -install", false, "", {}},
      {{"--install"}, kError, "flag needs an argument: -install", false, "", {}},
      {{"-author="}, kError, "invalid boolean value \"\" for -author: parse error", false, "", {}},
      {{"-author=yes"},
       kError,
       "invalid boolean value \"yes\" for -author: parse error",
       false,
       "",
       {}},
      {{"-author=a\"b\xff"},
       kError,
       "invalid boolean value \"a\\\"b\\xff\" for -author: parse error",
       false,
       "",
       {}},
  };
  for (const Row& row : rows) {
    // All rows share one test, so the words are joined into a text that tells which row failed.
    std::string shown;
    for (std::string_view w : row.words) shown.append(w).append(" ");
    const ParseResult result = ParseCommandLine(row.words);
    EXPECT_EQ(result.outcome, row.outcome) << shown;
    // The message is compared for all three outcomes, so a run or a help request must leave it
    // empty.
    EXPECT_EQ(result.message, row.message) << shown;
    // After help or an error the parsed options carry no expectation.
    if (row.outcome != kRun) continue;
    EXPECT_EQ(result.command_line.author, row.author) << shown;
    EXPECT_EQ(result.command_line.install, row.install) << shown;
    EXPECT_EQ(result.command_line.positional, row.positional) << shown;
  }
}

TEST(ParseCommandLine, ThousandsOfOptionsAreParsedInOrder) {
  std::vector<std::string> storage;
  // The two spellings alternate, and the last index, 4999, is odd. The final setting is therefore
  // "--author=false", which is why author must end up false.
  for (int i = 0; i < 5000; ++i) storage.push_back(i % 2 == 0 ? "-author" : "--author=false");
  storage.push_back("-install=d");
  storage.push_back("f");
  // The views point into storage, so they are made once it is complete; a later push_back could
  // move the strings and leave the views dangling.
  std::vector<std::string_view> words(storage.begin(), storage.end());
  const ParseResult result = ParseCommandLine(words);
  EXPECT_EQ(result.outcome, kRun);
  EXPECT_FALSE(result.command_line.author);
  EXPECT_EQ(result.command_line.install, "d");
  EXPECT_EQ(result.command_line.positional, std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace omnisum
