// Pattern and name, split at the first NUL: the automaton agrees with the
// exhaustive reference matcher, and with it on which patterns are malformed.
#include <cstdint>
#include <string>

#include "digest/name_pattern.h"
#include "fuzz/fuzz_check.h"
#include "tests/unit/reference_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string pattern = input.substr(0, split);
  const std::string name = split == std::string::npos ? "" : input.substr(split + 1);
  const bool well_formed = omnisum::IsWellFormedPattern(pattern);
  // The reference is quadratic: keep it to short texts.
  if (pattern.size() <= 64 && name.size() <= 64) {
    const int expected = omnisum::reference::MatchPattern(pattern, name);
    FUZZ_CHECK(well_formed == (expected >= 0));
    FUZZ_CHECK(omnisum::MatchNamePattern(pattern, name) == (expected == 1));
  }
  omnisum::NamePattern compiled;
  FUZZ_CHECK(omnisum::CompileNamePattern(pattern, &compiled) == well_formed);
  return 0;
}
