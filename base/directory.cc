// ListDirectory and ListDirectoryEntries: a directory's entries, read through its descriptor with
// every interrupted call repeated.
#include "base/directory.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/sys_io.h"

namespace omnisum {

namespace {

// Calls `take` with each entry but "." and ".." of the directory open as
// `fd`, closes `fd`, and yields why the listing ended early, if it did.
template <typename Take>
Error VisitDirectory(int fd, Take take) {
  // fdopendir checks the descriptor with fstat, which a signal may interrupt.
  DIR* dir = RetryInterrupted(static_cast<DIR*>(nullptr), [&] { return fdopendir(fd); });
  if (dir == nullptr) {
    const Error error = errno;
    CloseDescriptor(fd);
    return error;
  }
  // Closed however the visit ends, a `take` that throws included.
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, &closedir);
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
    take(*entry);
  }
  return error;
}

EntryKind KindOf([[maybe_unused]] const dirent& entry) {
#if defined(DT_UNKNOWN)
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_UNKNOWN:
      return EntryKind::kUnknown;
    default:
      return EntryKind::kOther;
  }
#else
  return EntryKind::kUnknown;
#endif
}

}  // namespace

Error ListDirectory(int fd, std::vector<std::string>* names) {
  return VisitDirectory(fd, [&](const dirent& entry) {
    names->emplace_back(entry.d_name, std::strlen(entry.d_name));
  });
}

Error VisitDirectoryEntries(
    int fd,
    const std::function<void(std::string_view name, EntryKind kind, std::uint64_t inode)>& take) {
  return VisitDirectory(fd, [&](const dirent& entry) {
    take(std::string_view(entry.d_name, std::strlen(entry.d_name)), KindOf(entry),
         static_cast<std::uint64_t>(entry.d_ino));
  });
}

Error ListDirectoryEntries(int fd, std::vector<DirectoryEntry>* entries) {
  return VisitDirectory(fd, [&](const dirent& entry) {
    entries->push_back({std::string(entry.d_name, std::strlen(entry.d_name)), KindOf(entry),
                        static_cast<std::uint64_t>(entry.d_ino)});
  });
}

}  // namespace omnisum
