// RunProgram: the parse, the parser's texts on standard error, the exit
// status, the dispatch.
#include "front/entry.h"

#include <string_view>
#include <vector>

#include "base/sys_io.h"
#include "front/command_line.h"
#include "front/dispatch.h"

namespace omnisum {
namespace {

constexpr int kUsageStatus = 2;

void PrintUsage(std::string_view program) {
  for (const std::string& line : UsageListing(program)) WriteText(kStderr, line);
}

}  // namespace

int RunProgram(int argc, const char* const* argv) {
  // A full file, like a full disk, loses the rest of a line and the run goes
  // on to the next path.
  IgnoreFileSizeSignal();
  // Started with no words at all, the program has no own word to show.
  const std::string_view program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const ParseResult parsed = ParseCommandLine(words);
  switch (parsed.outcome) {
    case ParseOutcome::kHelp:
      PrintUsage(program);
      return 0;
    case ParseOutcome::kError:
      WriteText(kStderr, parsed.message + "\n");
      PrintUsage(program);
      return kUsageStatus;
    case ParseOutcome::kRun:
      break;
  }
  Dispatch(parsed.command_line);
  return 0;
}

}  // namespace omnisum
