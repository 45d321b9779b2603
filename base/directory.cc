#include "base/directory.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "base/sys_io.h"

namespace omnisum {

void ListDirectory(int fd, std::vector<std::string>* names) {
  // fdopendir checks the descriptor with fstat, which a signal may interrupt.
  DIR* dir;
  do {
    dir = fdopendir(fd);
  } while (dir == nullptr && errno == EINTR);
  if (dir == nullptr) {
    CloseDescriptor(fd);
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // A failed read leaves the stream where it was, so an interrupted one
      // can simply be asked again.
      if (errno == EINTR) continue;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names->emplace_back(name, std::strlen(name));
  }
  closedir(dir);
}

}  // namespace omnisum
