// Reading a directory's entry names through an open descriptor.
#ifndef OMNISUM_BASE_DIRECTORY_H_
#define OMNISUM_BASE_DIRECTORY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace omnisum {

// Appends the entry names of the directory open as `fd`, without "." and "..",
// in the order the system lists them, and closes `fd`. A listing that fails
// part-way keeps the names read so far and yields the cause; a caller that
// takes what could be read may drop it.
Error ListDirectory(int fd, std::vector<std::string>* names);

// What a directory listing says an entry is, without a status query.
enum class EntryKind : unsigned char { kFile, kDirectory, kOther, kUnknown };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kUnknown;  // kUnknown where the listing cannot tell.
  std::uint64_t inode = 0;               // The file's number on its file system.
};

// As ListDirectory, with the kind of each entry where the listing gives it.
Error ListDirectoryEntries(int fd, std::vector<DirectoryEntry>* entries);

// Calls `take` with each entry's name, kind and number as the listing of the
// directory open as `fd` gives them, without "." and "..", and closes `fd`;
// the name is valid during the call only. Yields why the listing ended early.
Error VisitDirectoryEntries(
    int fd,
    const std::function<void(std::string_view name, EntryKind kind, std::uint64_t inode)>& take);

}  // namespace omnisum

#endif  // OMNISUM_BASE_DIRECTORY_H_
