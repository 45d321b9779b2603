// GetFileList, of the chief header digest/digest.h.
#include <algorithm>

#include "base/directory.h"
#include "base/path.h"
#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/name_pattern.h"

namespace omnisum {
namespace {

// The argument is level 0; its directory path, when that holds a pattern, is
// level 1, and so on. The limit bounds the work an argument of many
// thousands of '/' can ask for; no real tree is a tenth as deep.
constexpr std::size_t kLevelLimit = 10000;

// Appends the paths of the entries of `directory` that match `pattern`,
// joined to `clean_directory`, the same directory as clean text.
void MatchInDirectory(const std::string& directory, const std::string& clean_directory,
                      const NamePattern& pattern, std::vector<std::string>* out) {
  const Result<int> fd = OpenDirectory(directory);
  if (fd.error != kNoError) return;
  std::vector<std::string> names;
  // A listing cut short still matches what it read.
  ListDirectory(fd.value, &names);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (MatchName(pattern, name)) out->push_back(JoinCleanElement(clean_directory, name));
  }
}

// One name pattern of the chain, as a slice of the argument.
struct Level {
  std::size_t begin;
  std::size_t end;
};

// Expands an argument that holds a pattern character. The argument is split
// at its '/' bytes from the right, one level each, until a directory path
// without pattern characters is left; the levels are then matched from that
// directory outwards. Nothing recurses, and the argument is never copied per
// level.
void ExpandPattern(const std::string& argument, std::size_t first_special,
                   std::vector<std::string>* out) {
  std::vector<std::size_t> hidden_slashes;
  if (!IsWellFormedPattern(argument, &hidden_slashes)) return;
  std::vector<Level> levels;
  std::string_view base;
  std::size_t end = argument.size();
  for (;;) {
    if (levels.size() == kLevelLimit) return;
    const std::size_t slash = end == 0 ? std::string::npos : argument.rfind('/', end - 1);
    if (slash == std::string::npos) {
      levels.push_back({0, end});
      base = ".";
      break;
    }
    // The split is blind to classes and escapes, so a '/' inside a class or
    // after a '\' cuts the class or escape in two: each half is malformed,
    // and a malformed part spoils the whole argument.
    if (std::binary_search(hidden_slashes.begin(), hidden_slashes.end(), slash)) return;
    levels.push_back({slash + 1, end});
    if (slash == 0) {
      base = "/";
      break;
    }
    if (first_special >= slash) {
      base = std::string_view(argument.data(), slash);
      break;
    }
    end = slash;
  }
  std::vector<NamePattern> patterns(levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].begin == levels[i].end) return;  // An empty name matches nothing.
    const std::string_view text(argument.data() + levels[i].begin, levels[i].end - levels[i].begin);
    if (!CompileNamePattern(text, &patterns[i])) return;
  }
  std::vector<std::string> found;
  MatchInDirectory(std::string(base), CleanPath(base), patterns.back(), &found);
  for (std::size_t i = levels.size() - 1; i-- > 0 && !found.empty();) {
    std::vector<std::string> next;
    for (const std::string& directory : found) {
      MatchInDirectory(directory, directory, patterns[i], &next);
    }
    found.swap(next);
  }
  out->insert(out->end(), std::make_move_iterator(found.begin()),
              std::make_move_iterator(found.end()));
}

void ExpandArgument(const std::string& argument, std::vector<std::string>* out) {
  const std::size_t first_special = argument.find_first_of(kPatternCharacters);
  if (first_special == std::string::npos) {
    // A plain path counts when it exists, a dangling link included.
    if (StatLink(argument).error == kNoError) out->push_back(argument);
    return;
  }
  ExpandPattern(argument, first_special, out);
}

// Sorts the paths from `*settled` on into those before it, which are sorted
// and free of repeats, and drops the repeats.
void Settle(std::vector<std::string>* paths, std::size_t* settled) {
  const auto middle = paths->begin() + static_cast<std::ptrdiff_t>(*settled);
  std::sort(middle, paths->end());
  std::inplace_merge(paths->begin(), middle, paths->end());
  paths->erase(std::unique(paths->begin(), paths->end()), paths->end());
  *settled = paths->size();
}

}  // namespace

// The list is settled whenever the new paths are as many as the settled
// ones, so that memory grows with the distinct paths (a pattern given 40
// times holds at most two copies of its matches at once), and each settling
// costs about what sorting its new paths costs.
std::vector<std::string> GetFileList(const std::vector<std::string>& patterns) {
  std::vector<std::string> paths;
  std::size_t settled = 0;
  for (const std::string& argument : patterns) {
    ExpandArgument(argument, &paths);
    if (paths.size() - settled >= settled) Settle(&paths, &settled);
  }
  Settle(&paths, &settled);
  return paths;
}

}  // namespace omnisum
