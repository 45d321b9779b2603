// Lexical path operations: they look at the text only and never ask the file
// system, so symbolic links are not resolved.
#ifndef OMNISUM_BASE_PATH_H_
#define OMNISUM_BASE_PATH_H_

#include <string>
#include <string_view>

namespace omnisum {

// Yields the shortest path text naming the same place by lexical rules alone:
// runs of '/' become one, "." elements go, an element followed by ".." goes
// with it, ".." right after the root goes, leading ".." of a relative path
// stay, and no '/' ends it except the root "/". The empty path yields ".".
std::string CleanPath(std::string_view path);

// Yields CleanPath(dir + "/" + name) for an already clean `dir` and a `name`
// that is one ordinary element (no '/', neither "." nor ".."), without
// cleaning `dir` again.
std::string JoinCleanElement(std::string_view dir, std::string_view name);

// Yields the last element of `path`: trailing '/' dropped, then the text after
// the last '/'. The empty path yields "." and a path of slashes only "/".
std::string_view LastElement(std::string_view path);

// Yields `path` made absolute against the absolute directory `base`, then
// cleaned.
std::string MakeAbsolute(std::string_view path, std::string_view base);

}  // namespace omnisum

#endif  // OMNISUM_BASE_PATH_H_
