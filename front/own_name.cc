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
  // Without a record of the path the name is empty, which chooses no
  // algorithm.
  const Result<std::string> path = StartedExecutablePath();
  return path.error == kNoError ? OwnNameFromPath(path.value) : std::string();
}

}  // namespace omnisum
