// WorkingDirectory: PWD where it names ".", else the system's answer.
#include "base/working_directory.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/sys_io.h"

namespace omnisum {

bool WorkingDirectory(std::string* path) {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    struct stat dot;
    if (!StatPath(".", &dot)) return false;
    struct stat named;
    const std::string text(pwd);
    if (StatPath(text, &named) && named.st_dev == dot.st_dev && named.st_ino == dot.st_ino) {
      *path = text;
      return true;
    }
  }
  return SystemWorkingDirectory(path);
}

}  // namespace omnisum
