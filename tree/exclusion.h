// The parts of a tree that --exclude leaves out: patterns of omnisum's own
// language held against paths relative to the tree's top.
#ifndef OMNISUM_TREE_EXCLUSION_H_
#define OMNISUM_TREE_EXCLUSION_H_

#include <string>
#include <string_view>
#include <vector>

#include "digest/name_pattern.h"

namespace omnisum {

// One pattern, split at its '/' bytes. Without a '/' it matches a name at
// any depth; with one, the path from the top, element by element, so that a
// '*' never stands for a '/'. A leading '/' stands for the top itself.
struct ExcludePattern {
  std::vector<NamePattern> elements;
  bool from_top = false;  // The pattern holds a '/'.
};

// Compiles `pattern` and appends it to `patterns`. Yields "", or why it is
// no pattern (malformed, empty, with an empty, "." or ".." element, or a
// '/' inside a class or after a '\'), leaving `patterns` as it was.
std::string AddExcludePattern(std::string_view pattern, std::vector<ExcludePattern>* patterns);

// Yields true when one of `patterns` matches `path`, a path relative to the
// top with single '/' between its names and none at either end: a pattern
// without '/' its last name, one with '/' the whole path.
bool IsExcluded(const std::vector<ExcludePattern>& patterns, std::string_view path);

// Yields true when `path` or a folder on the way to it is excluded, so that
// a walk that leaves out what matches never reaches it.
bool IsExcludedOrInside(const std::vector<ExcludePattern>& patterns, std::string_view path);

}  // namespace omnisum

#endif  // OMNISUM_TREE_EXCLUSION_H_
