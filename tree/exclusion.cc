// AddExcludePattern and the matches of a path against the patterns.
#include "tree/exclusion.h"

#include <algorithm>

namespace omnisum {
namespace {

// Yields true when `pattern`'s elements match the last names of `path`,
// one for one; IsExcluded asks it only of a path of as many names.
bool MatchesLastNames(const ExcludePattern& pattern, std::string_view path) {
  std::size_t end = path.size();
  for (auto element = pattern.elements.rbegin(); element != pattern.elements.rend(); ++element) {
    // Without the test for 0, `end - 1` would wrap round and the search would take in the whole
    // path again.
    const std::size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    if (!MatchName(*element, path.substr(begin, end - begin))) return false;
    // The path's first name has been matched, so the elements must end here too. For "a/b/c" the
    // names come as "c", "b", "a".
    if (slash == std::string_view::npos) return element + 1 == pattern.elements.rend();
    end = slash;
  }
  return true;
}

}  // namespace

std::string AddExcludePattern(std::string_view pattern, std::vector<ExcludePattern>* patterns) {
  if (pattern.empty() || pattern == "/") return "an empty pattern";
  std::vector<std::size_t> hidden_slashes;
  // The whole pattern is checked before it is split, since a '/' inside a class would cut the
  // class in two.
  if (!IsWellFormedPattern(pattern, &hidden_slashes)) {
    return "a malformed pattern (an unclosed or empty class, a misplaced '-' or a trailing '\\')";
  }
  if (!hidden_slashes.empty()) {
    return "a '/' inside a class or after a '\\': a pattern's '/' parts the names of a path";
  }
  // Built apart and appended only once every element has compiled, so that an early return leaves
  // `patterns` untouched.
  ExcludePattern compiled;
  compiled.from_top = pattern.find('/') != std::string_view::npos;
  // A leading '/' stands for DIR: "/tmp" is the top's tmp alone.
  std::size_t begin = pattern[0] == '/' ? 1 : 0;
  for (;;) {
    const std::size_t slash = pattern.find('/', begin);
    const std::string_view element = pattern.substr(
        begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
    if (element.empty()) return "an empty name between two '/' or after the last";
    if (element == "." || element == "..") {
      return "a name '.' or '..': the paths from DIR hold neither";
    }
    NamePattern& name = compiled.elements.emplace_back();
    if (!CompileNamePattern(element, &name)) return "a malformed pattern";
    if (slash == std::string_view::npos) break;
    begin = slash + 1;
  }
  patterns->push_back(std::move(compiled));
  return {};
}

bool IsExcluded(const std::vector<ExcludePattern>& patterns, std::string_view path) {
  if (patterns.empty()) return false;
  const std::size_t last_slash = path.rfind('/');
  const std::string_view name =
      last_slash == std::string_view::npos ? path : path.substr(last_slash + 1);
  // One more than the slashes: "a/b/c" has three names, so only a pattern of three elements is
  // tried on it.
  const auto names = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
  for (const ExcludePattern& pattern : patterns) {
    if (!pattern.from_top) {
      // AddExcludePattern appends no pattern without an element, so the first is there.
      if (MatchName(pattern.elements[0], name)) return true;
    } else if (pattern.elements.size() == names && MatchesLastNames(pattern, path)) {
      return true;
    }
  }
  return false;
}

bool IsExcludedOrInside(const std::vector<ExcludePattern>& patterns, std::string_view path) {
  if (patterns.empty()) return false;
  // Asks from the top down: for "a/b/c" first "a", then "a/b", and the whole path after the loop.
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (IsExcluded(patterns, path.substr(0, slash))) return true;
  }
  return IsExcluded(patterns, path);
}

}  // namespace omnisum
