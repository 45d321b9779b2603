// GetFileName and OwnNameFromPath.
#include "front/own_name.h"

#include "base/path.h"
#include "base/self_path.h"

namespace omnisum {

std::string OwnNameFromPath(std::string_view path) {
  std::string_view element = LastElement(path);
  const std::size_t dot = element.find_last_of("./");
  if (dot != std::string_view::npos && element[dot] == '.') element = element.substr(0, dot);
  return std::string(element);
}

std::string GetFileName() {
  std::string path;
  if (!StartedExecutablePath(&path)) path.clear();
  return OwnNameFromPath(path);
}

}  // namespace omnisum
