// Argument vectors, one word per NUL-separated piece: the parse either runs,
// asks for help, or fails with one of the four message forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "fuzz/fuzz_check.h"

// Splits the input at its NUL bytes into words, parses them as an argument vector, and holds each
// outcome to its own rule: a run or a request for help carries no message, and an error's message
// must have one of the listed forms. The words are views into `input`, which must therefore
// outlive the parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // With `<=`, empty input still gives one empty word, and "a\0" gives "a" and "": `start` goes 0,
  // 2, 3, and 3 ends the loop.
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    words.emplace_back(input.data() + start, end - start);
    start = end + 1;
  }
  const omnisum::ParseResult result = omnisum::ParseCommandLine(words);
  switch (result.outcome) {
    case omnisum::ParseOutcome::kRun:
      FUZZ_CHECK(result.message.empty());
      FUZZ_CHECK(result.command_line.positional.size() <= words.size());
      break;
    case omnisum::ParseOutcome::kHelp:
      FUZZ_CHECK(result.message.empty());
      break;
    case omnisum::ParseOutcome::kError: {
      const std::string& m = result.message;
      const bool known =
          m.rfind("bad flag syntax: -", 0) == 0 ||
          m.rfind("flag provided but not defined: -", 0) == 0 ||
          m == "flag needs an argument: -install" ||
          (m.starts_with("invalid boolean value \"") && m.ends_with("\" for -author: parse error"));
      FUZZ_CHECK(known);
      break;
    }
  }
  return 0;
}
