// ListDirectory: a directory's entry names, read through its descriptor with
// every interrupted call repeated.
#include "base/directory.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "base/sys_io.h"

namespace omnisum {

Error ListDirectory(int fd, std::vector<std::string>* names) {
  // fdopendir checks the descriptor with fstat, which a signal may interrupt.
  DIR* dir = RetryInterrupted(static_cast<DIR*>(nullptr), [&] { return fdopendir(fd); });
  if (dir == nullptr) {
    const Error error = errno;
    CloseDescriptor(fd);
    return error;
  }
  Error error = kNoError;
  for (;;) {
    // The end of the listing leaves errno alone, and a failed read leaves
    // the stream where it was, so an interrupted one can be asked again.
    const dirent* entry = RetryInterrupted(static_cast<dirent*>(nullptr), [&] {
      errno = 0;
      return readdir(dir);
    });
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names->emplace_back(name, std::strlen(name));
  }
  closedir(dir);
  return error;
}

}  // namespace omnisum
