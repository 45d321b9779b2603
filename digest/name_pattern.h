// Name patterns: '*' for any run of bytes, '?' for one character, classes
// such as [a-z] and [^0-9] over characters, '\' to take the next character
// as itself. Characters are decoded as UTF-8.
#ifndef OMNISUM_DIGEST_NAME_PATTERN_H_
#define OMNISUM_DIGEST_NAME_PATTERN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace omnisum {

enum class TokenKind : std::uint8_t { kByte, kAnyCharacter, kClass, kStar };

struct PatternToken {
  TokenKind kind;
  bool negated;            // kClass: matches the characters outside the ranges.
  unsigned char byte;      // kByte.
  std::uint32_t first;     // kClass: its ranges in NamePattern::ranges, sorted,
  std::uint32_t count;     // none empty, none touching another.
  std::uint64_t ascii[2];  // kClass: bit c set when U+00c (below 0x80) is in the ranges.
};

struct CharacterRange {
  char32_t low;
  char32_t high;
};

struct NamePattern {
  std::vector<PatternToken> tokens;
  std::vector<CharacterRange> ranges;
  std::size_t min_size = 0;  // The fewest bytes of a name it matches: one a token but a star.
};

// The four bytes that make a text a pattern.
inline constexpr std::string_view kPatternCharacters = "*?[\\";

// Yields true when `pattern` is well formed. When `hidden_slashes` is given,
// appends in ascending order the positions of the '/' bytes that stand inside
// a class or after a '\'.
bool IsWellFormedPattern(std::string_view pattern,
                         std::vector<std::size_t>* hidden_slashes = nullptr);

// Compiles `pattern` into `compiled`. Yields false, leaving `compiled`
// unspecified, when the pattern is malformed.
bool CompileNamePattern(std::string_view pattern, NamePattern* compiled);

// Yields true when the whole `name` matches. Runs in time linear in the length
// of `name` for any pattern, without recursion, each byte costing what the
// states alive there cost: a pattern longer than the name is refused at once.
// A class is tested in time logarithmic in its number of ranges.
bool MatchName(const NamePattern& pattern, std::string_view name);

// Compiles and matches in one step; a malformed pattern matches nothing.
bool MatchNamePattern(std::string_view pattern, std::string_view name);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_NAME_PATTERN_H_
