// The lexical path operations of base/path.h: cleaning, joining, the last
// element, making a path absolute. Text only; the file system is never asked.
#include "base/path.h"

namespace omnisum {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  std::size_t read = 0;
  // `floor` is where ".." may no longer back up: past the root, or past the
  // leading ".." elements of a relative path.
  std::size_t floor = 0;
  if (rooted) {
    out.push_back('/');
    read = 1;
    floor = 1;
  }
  while (read < n) {
    const bool dot = path[read] == '.' && (read + 1 == n || path[read + 1] == '/');
    if (path[read] == '/' || dot) {
      ++read;
    } else if (path[read] == '.' && path[read + 1] == '.' &&
               (read + 2 == n || path[read + 2] == '/')) {
      read += 2;
      if (out.size() > floor) {
        std::size_t cut = out.size() - 1;
        while (cut > floor && out[cut] != '/') --cut;
        out.resize(cut);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out.append("..");
        floor = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      while (read < n && path[read] != '/') out.push_back(path[read++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinCleanElement(std::string_view dir, std::string_view name) {
  if (dir == ".") return std::string(name);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string_view LastElement(std::string_view path) {
  if (path.empty()) return ".";
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return "/";
  std::size_t start = path.rfind('/', end - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  return path.substr(start, end - start);
}

std::string MakeAbsolute(std::string_view path, std::string_view base) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  std::string joined;
  joined.reserve(base.size() + 1 + path.size());
  joined.append(base).push_back('/');
  joined.append(path);
  return CleanPath(joined);
}

}  // namespace omnisum
