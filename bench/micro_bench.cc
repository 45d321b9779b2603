// Micro-benchmarks of the pure cores whose cost grows with their input: the
// name matcher and the streamed trim.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "digest/name_pattern.h"
#include "digest/trimmed_digest.h"

namespace omnisum {
namespace {

// Many stars against a long name that almost matches: the worst case of a
// backtracking matcher, linear here.
void BM_MatchNamePathological(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  NamePattern pattern;
  if (!CompileNamePattern("*a*a*a*a*a*a*a*a*b", &pattern)) state.SkipWithError("bad pattern");
  const std::string name(length, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(MatchName(pattern, name));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_MatchNamePathological)->Arg(255)->Arg(4096)->Arg(65536);

void BM_MatchNameClasses(benchmark::State& state) {
  NamePattern pattern;
  if (!CompileNamePattern("[a-z]*[0-9]?[^x]*.txt", &pattern)) state.SkipWithError("bad pattern");
  const std::string name = "report-2026-12-16-final-version-\xe4\xb8\xad\xe6\x96\x87.txt";
  for (auto _ : state) benchmark::DoNotOptimize(MatchName(pattern, name));
}
BENCHMARK(BM_MatchNameClasses);

// One class of many single characters, none next to another, against a name
// of ASCII letters and CJK characters outside it: a class whose test grew
// with its items would grow with the argument here.
void BM_MatchNameLongClass(benchmark::State& state) {
  const auto items = static_cast<char32_t>(state.range(0));
  std::string pattern = "*[";
  for (char32_t i = 0; i < items; ++i) {
    const char32_t c = 0x4E00 + 2 * i;  // U+4E00, U+4E02, ...: stays below the surrogates.
    pattern += static_cast<char>(0xE0 | (c >> 12));
    pattern += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    pattern += static_cast<char>(0x80 | (c & 0x3F));
  }
  pattern += "]b";
  NamePattern compiled;
  if (!CompileNamePattern(pattern, &compiled)) state.SkipWithError("bad pattern");
  std::string name;
  while (name.size() < 200) name += "a\xe4\xb8\x81";  // U+4E01, between two items.
  for (auto _ : state) benchmark::DoNotOptimize(MatchName(compiled, name));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * name.size()));
}
BENCHMARK(BM_MatchNameLongClass)->Arg(10)->Arg(1000)->Arg(16000);

// Text with white runs inside and a long white tail, fed in 64 KiB pieces.
void BM_TrimmedDigest(benchmark::State& state) {
  std::string input;
  while (input.size() < (std::size_t{1} << 20)) input.append("word \xe3\x80\x80 text\t\n  ");
  input.append(std::string(static_cast<std::size_t>(state.range(0)), ' '));
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  for (auto _ : state) {
    TrimmedDigest digest;
    if (StartTrimmedDigest("sha256sum", &digest) != kNoError) state.SkipWithError("no digest");
    for (std::size_t at = 0; at < input.size(); at += kPiece) {
      AbsorbTrimmed(&digest, bytes + at, std::min(kPiece, input.size() - at));
    }
    benchmark::DoNotOptimize(FinishTrimmed(&digest));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_TrimmedDigest)->Arg(0)->Arg(1 << 20);

}  // namespace
}  // namespace omnisum
