// The command line: two options, -author (boolean) and -install (text), then
// positional words.
#ifndef OMNISUM_FRONT_COMMAND_LINE_H_
#define OMNISUM_FRONT_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace omnisum {

struct CommandLine {
  bool author = false;
  std::string install;
  std::vector<std::string> positional;
};

enum class ParseOutcome {
  kRun,    // Options and positional words are in `command_line`.
  kHelp,   // -h or -help: print the usage listing, status 0.
  kError,  // Print `message`, then the usage listing, status 2.
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::string message;  // The error's line, without its line feed.
  CommandLine command_line;
};

// Parses the words that follow the program's own, strictly from left to right;
// the first error or help request ends the parse.
ParseResult ParseCommandLine(const std::vector<std::string_view>& words);

// Yields the usage listing's lines, each ending in a line feed, headed by
// `program`, the first command-line word as the caller wrote it.
std::vector<std::string> UsageListing(std::string_view program);

}  // namespace omnisum

#endif  // OMNISUM_FRONT_COMMAND_LINE_H_
