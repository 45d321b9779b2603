// A plainly written matcher for name patterns that tries every way a star
// can match. The fast matcher must agree with it on every input.
#ifndef OMNISUM_TESTS_REFERENCE_MATCHER_H_
#define OMNISUM_TESTS_REFERENCE_MATCHER_H_

#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace omnisum::reference {

struct Token {
  char kind;  // 'b' byte, '?' any character, '[' class, '*' star.
  unsigned char byte = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

inline Utf8Char At(std::string_view s, std::size_t i) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
}

// One class character at p[*i]; false when malformed.
inline bool ClassChar(std::string_view p, std::size_t* i, char32_t* c) {
  if (*i >= p.size() || p[*i] == '-' || p[*i] == ']') return false;
  if (p[*i] == '\\') {
    ++*i;
    if (*i >= p.size()) return false;
  }
  const Utf8Char u = At(p, *i);
  if (!u.valid) return false;
  *c = u.code_point;
  *i += u.length;
  return true;
}

inline bool Parse(std::string_view p, std::vector<Token>* out) {
  std::size_t i = 0;
  while (i < p.size()) {
    Token t;
    if (p[i] == '*') {
      t.kind = '*';
      ++i;
    } else if (p[i] == '?') {
      t.kind = '?';
      ++i;
    } else if (p[i] == '\\') {
      if (i + 1 >= p.size()) return false;
      t.kind = 'b';
      t.byte = static_cast<unsigned char>(p[i + 1]);
      i += 2;
    } else if (p[i] == '[') {
      t.kind = '[';
      ++i;
      if (i < p.size() && p[i] == '^') {
        t.negated = true;
        ++i;
      }
      do {
        char32_t lo;
        char32_t hi;
        if (!ClassChar(p, &i, &lo)) return false;
        hi = lo;
        if (i < p.size() && p[i] == '-') {
          ++i;
          if (!ClassChar(p, &i, &hi)) return false;
        }
        t.ranges.emplace_back(lo, hi);
      } while (i < p.size() && p[i] != ']');
      if (i >= p.size()) return false;
      ++i;
    } else {
      t.kind = 'b';
      t.byte = static_cast<unsigned char>(p[i]);
      ++i;
    }
    out->push_back(t);
  }
  return true;
}

// Tries every way; `memo` remembers each (token, byte) position's answer
// (-1 unknown) so that many stars stay affordable.
inline bool Match(const std::vector<Token>& t, std::size_t ti, std::string_view s, std::size_t si,
                  std::vector<signed char>* memo) {
  signed char& known = (*memo)[ti * (s.size() + 1) + si];
  if (known >= 0) return known == 1;
  bool result = false;
  if (ti == t.size()) {
    result = si == s.size();
  } else if (t[ti].kind == '*') {
    for (std::size_t end = si; !result; ++end) {
      result = Match(t, ti + 1, s, end, memo);
      if (end == s.size() || s[end] == '/') break;
    }
  } else if (si < s.size()) {
    const Token& k = t[ti];
    if (k.kind == 'b') {
      result = static_cast<unsigned char>(s[si]) == k.byte && Match(t, ti + 1, s, si + 1, memo);
    } else {
      const Utf8Char c = At(s, si);
      bool fits = c.code_point != '/';
      if (k.kind == '[') {
        bool inside = false;
        for (const auto& [lo, hi] : k.ranges) {
          inside = inside || (lo <= c.code_point && c.code_point <= hi);
        }
        fits = inside != k.negated;
      }
      result = fits && Match(t, ti + 1, s, si + c.length, memo);
    }
  }
  known = result ? 1 : 0;
  return result;
}

// Yields -1 for a malformed pattern, else 1 on a match and 0 otherwise.
inline int MatchPattern(std::string_view pattern, std::string_view name) {
  std::vector<Token> tokens;
  if (!Parse(pattern, &tokens)) return -1;
  std::vector<signed char> memo((tokens.size() + 1) * (name.size() + 1), -1);
  return Match(tokens, 0, name, 0, &memo) ? 1 : 0;
}

}  // namespace omnisum::reference

#endif  // OMNISUM_TESTS_REFERENCE_MATCHER_H_
