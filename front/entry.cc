// RunProgram: the parse, the parser's texts on standard error, the exit
// status, the dispatch.
#include "front/entry.h"

#include <new>
#include <string_view>
#include <vector>

#include "base/sys_io.h"
#include "front/command_line.h"
#include "front/dispatch.h"
#include "front/out_of_memory.h"

namespace omnisum {
namespace {

constexpr int kUsageStatus = 2;

void PrintUsage(std::string_view program) {
  for (const std::string& line : UsageListing(program)) WriteText(kStderr, line);
}

// Parses, prints the parser's texts, dispatches. Yields 2 after a parse
// error, otherwise 0.
int Run(int argc, const char* const* argv) {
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

}  // namespace

int RunProgram(int argc, const char* const* argv) {
  // A full file, like a full disk, loses the rest of a line and the run goes
  // on to the next path.
  IgnoreFileSizeSignal();
  // A failed allocation of the program's own (a listing too large for the
  // memory it may use) ends the run with a status of its own, where the
  // exception would otherwise abort it with a message and a core. The lines
  // written before stay; no line is written in part.
  PrepareForRunningOutOfMemory();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return kOutOfMemoryStatus;
  }
}

}  // namespace omnisum
