// Parsing name patterns into tokens and matching them against entry names
// in time linear in the name.
#include "digest/name_pattern.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace omnisum {
namespace {

struct Parser {
  std::string_view text;
  std::size_t at = 0;
  NamePattern* out = nullptr;                          // Null when only checking.
  std::vector<std::size_t>* hidden_slashes = nullptr;  // Null when not asked.
};

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void NoteHiddenSlash(Parser* p, std::size_t position) {
  if (p->hidden_slashes != nullptr && p->text[position] == '/') {
    p->hidden_slashes->push_back(position);
  }
}

void Push(Parser* p, PatternToken token) {
  if (p->out != nullptr) p->out->tokens.push_back(token);
}

// One character of a class item, escaped or not. An unescaped '-' cannot
// begin one.
bool ClassCharacter(Parser* p, char32_t* value) {
  const std::string_view text = p->text;
  if (text[p->at] == '-') return false;
  if (text[p->at] == '\\') {
    ++p->at;
    if (p->at == text.size()) return false;
  }
  const Utf8Char c = DecodeUtf8(Bytes(text) + p->at, text.size() - p->at);
  if (!c.valid) return false;
  NoteHiddenSlash(p, p->at);
  p->at += c.length;
  *value = c.code_point;
  return true;
}

// Sorts and merges the class's ranges, which end `ranges`, so that a binary
// search finds a character's, and sets the class's ASCII table.
void Normalize(std::vector<CharacterRange>* ranges, PatternToken* token) {
  const auto begin = ranges->begin() + token->first;
  std::sort(begin, ranges->end(),
            [](const CharacterRange& a, const CharacterRange& b) { return a.low < b.low; });
  auto kept = begin;
  for (auto it = begin; it != ranges->end(); ++it) {
    if (kept != begin && it->low <= (kept - 1)->high + 1) {
      (kept - 1)->high = std::max((kept - 1)->high, it->high);
    } else {
      *kept++ = *it;
    }
  }
  ranges->erase(kept, ranges->end());
  token->count = static_cast<std::uint32_t>(ranges->end() - begin);
  for (auto it = begin; it != ranges->end() && it->low < 0x80; ++it) {
    for (char32_t c = it->low; c <= it->high && c < 0x80; ++c) {
      token->ascii[c / 64] |= std::uint64_t{1} << (c % 64);
    }
  }
}

// Parses a class from its '[' on.
bool ParseClass(Parser* p) {
  const std::string_view text = p->text;
  ++p->at;
  PatternToken token{TokenKind::kClass, false, 0, 0, 0, {0, 0}};
  if (p->out != nullptr) token.first = static_cast<std::uint32_t>(p->out->ranges.size());
  if (p->at < text.size() && text[p->at] == '^') {
    token.negated = true;
    ++p->at;
  }
  for (bool first_item = true;; first_item = false) {
    if (p->at == text.size()) return false;
    if (text[p->at] == ']') {
      if (first_item) return false;
      ++p->at;
      break;
    }
    char32_t low;
    if (!ClassCharacter(p, &low)) return false;
    char32_t high = low;
    if (p->at < text.size() && text[p->at] == '-') {
      ++p->at;
      if (p->at == text.size() || text[p->at] == ']') return false;
      if (!ClassCharacter(p, &high)) return false;
    }
    if (p->out != nullptr && low <= high) p->out->ranges.push_back({low, high});
  }
  if (p->out != nullptr) Normalize(&p->out->ranges, &token);
  Push(p, token);
  return true;
}

bool Parse(Parser* p) {
  const std::string_view text = p->text;
  while (p->at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[p->at]);
    switch (c) {
      case '*':
        // A run of stars means what one star does.
        if (p->out != nullptr &&
            (p->out->tokens.empty() || p->out->tokens.back().kind != TokenKind::kStar)) {
          Push(p, {TokenKind::kStar, false, 0, 0, 0, {0, 0}});
        }
        ++p->at;
        break;
      case '?':
        Push(p, {TokenKind::kAnyCharacter, false, 0, 0, 0, {0, 0}});
        ++p->at;
        break;
      case '[':
        if (!ParseClass(p)) return false;
        break;
      case '\\':
        ++p->at;
        if (p->at == text.size()) return false;
        NoteHiddenSlash(p, p->at);
        Push(p, {TokenKind::kByte, false, static_cast<unsigned char>(text[p->at]), 0, 0, {0, 0}});
        ++p->at;
        break;
      default:
        Push(p, {TokenKind::kByte, false, c, 0, 0, {0, 0}});
        ++p->at;
        break;
    }
  }
  return true;
}

bool InClass(const NamePattern& pattern, const PatternToken& token, char32_t c) {
  bool inside;
  if (c < 0x80) {
    inside = ((token.ascii[c / 64] >> (c % 64)) & 1) != 0;
  } else {
    // The last range that begins at or below `c` is the only one that can
    // hold it.
    const CharacterRange* begin = pattern.ranges.data() + token.first;
    const CharacterRange* end = begin + token.count;
    const CharacterRange* after = std::upper_bound(
        begin, end, c, [](char32_t v, const CharacterRange& r) { return v < r.low; });
    inside = after != begin && c <= (after - 1)->high;
  }
  return inside != token.negated;
}

// A set of token positions, one bit each. Only the words below `used` can
// hold a bit, so walking or clearing the set costs the span of its states,
// not the pattern's length.
struct StateSet {
  std::vector<std::uint64_t> words;
  std::size_t used = 0;
};

void Add(StateSet* set, std::size_t position) {
  const std::size_t word = position / 64;
  set->words[word] |= std::uint64_t{1} << (position % 64);
  set->used = std::max(set->used, word + 1);
}

bool Has(const StateSet& set, std::size_t position) {
  const std::size_t word = position / 64;
  return word < set.used && ((set.words[word] >> (position % 64)) & 1) != 0;
}

void Clear(StateSet* set) {
  std::fill_n(set->words.begin(), set->used, std::uint64_t{0});
  set->used = 0;
}

}  // namespace

bool IsWellFormedPattern(std::string_view pattern, std::vector<std::size_t>* hidden_slashes) {
  Parser parser{pattern, 0, nullptr, hidden_slashes};
  return Parse(&parser);
}

bool CompileNamePattern(std::string_view pattern, NamePattern* compiled) {
  compiled->tokens.clear();
  compiled->ranges.clear();
  Parser parser{pattern, 0, compiled, nullptr};
  if (!Parse(&parser)) return false;
  compiled->min_size = static_cast<std::size_t>(
      std::count_if(compiled->tokens.begin(), compiled->tokens.end(),
                    [](const PatternToken& token) { return token.kind != TokenKind::kStar; }));
  return true;
}

// A simulation of the pattern as an automaton over the bytes of the name:
// every position of the name carries the set of token positions reached
// there, so no choice is ever tried twice. A character spans at most four
// bytes, so sets for the next four positions are kept in a ring.
bool MatchName(const NamePattern& pattern, std::string_view name) {
  // Every token but a star takes at least one byte. The check also bounds the
  // sets below by the name's length, whatever the pattern's.
  if (name.size() < pattern.min_size) return false;
  const std::vector<PatternToken>& tokens = pattern.tokens;
  const std::size_t accept = tokens.size();
  const std::size_t words = accept / 64 + 1;
  constexpr std::size_t kRing = 5;
  std::array<StateSet, kRing> ring;
  for (StateSet& set : ring) set.words.assign(words, 0);
  Add(&ring[0], 0);
  const unsigned char* bytes = Bytes(name);
  const std::size_t size = name.size();
  std::size_t live_ahead = 1;  // Positions from here on whose sets may be non-empty.
  for (std::size_t at = 0;; ++at) {
    StateSet& now = ring[at % kRing];
    // A star may match nothing: reaching it reaches the token after it too.
    // Compiling folds runs of stars, so that token is never a star itself.
    bool any = false;
    for (std::size_t w = 0; w < now.used; ++w) {
      std::uint64_t bits = now.words[w];
      while (bits != 0) {
        const std::size_t position = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        any = true;
        if (position < accept && tokens[position].kind == TokenKind::kStar) {
          Add(&now, position + 1);
        }
      }
    }
    if (at == size) return Has(now, accept);
    if (!any && --live_ahead == 0) return false;
    if (any) live_ahead = kRing;
    const Utf8Char c = DecodeUtf8(bytes + at, size - at);
    for (std::size_t w = 0; w < now.used; ++w) {
      std::uint64_t bits = now.words[w];
      while (bits != 0) {
        const std::size_t position = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        if (position == accept) continue;
        const PatternToken& token = tokens[position];
        switch (token.kind) {
          case TokenKind::kStar:
            if (bytes[at] != '/') Add(&ring[(at + 1) % kRing], position);
            break;
          case TokenKind::kByte:
            if (bytes[at] == token.byte) Add(&ring[(at + 1) % kRing], position + 1);
            break;
          case TokenKind::kAnyCharacter:
            if (c.code_point != '/') Add(&ring[(at + c.length) % kRing], position + 1);
            break;
          case TokenKind::kClass:
            if (InClass(pattern, token, c.code_point)) {
              Add(&ring[(at + c.length) % kRing], position + 1);
            }
            break;
        }
      }
    }
    Clear(&now);
  }
}

bool MatchNamePattern(std::string_view pattern, std::string_view name) {
  NamePattern compiled;
  return CompileNamePattern(pattern, &compiled) && MatchName(compiled, name);
}

}  // namespace omnisum
