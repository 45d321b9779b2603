// WorkingDirectory: PWD where it names ".", else the system's answer.
#include "base/working_directory.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "base/sys_io.h"

namespace omnisum {

Result<std::string> WorkingDirectory() {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    const Result<struct stat> dot = StatPath(".");
    if (dot.error != kNoError) return {{}, dot.error};
    std::string text(pwd);
    // A failure here is not reported: a stale PWD, say one naming a removed directory, just falls
    // through to the system's answer.
    const Result<struct stat> named = StatPath(text);
    // Inode numbers are unique only within one file system, so the device must match as well.
    if (named.error == kNoError && named.value.st_dev == dot.value.st_dev &&
        named.value.st_ino == dot.value.st_ino) {
      return {std::move(text), kNoError};
    }
  }
  return SystemWorkingDirectory();
}

}  // namespace omnisum
