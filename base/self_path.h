// The running executable's path as the operating system records it: the one
// part of the program that differs from system to system.
#ifndef OMNISUM_BASE_SELF_PATH_H_
#define OMNISUM_BASE_SELF_PATH_H_

#include <string>

#include "base/result.h"

namespace omnisum {

// The path of the running executable from the system's own record of this
// process (never the first command-line word). Fails with ENOSYS where the
// system keeps no such record, and with the query's cause otherwise.
Result<std::string> RunningExecutablePath();

// The path under which the running executable was started. Where the system
// records a path whose name has been removed since (Linux then appends
// " (deleted)") and that path now names another file or nothing, or the
// running file has no name left at all, yields it without the note; where
// that cannot be told (no descriptor to spare for the running file, a path
// that cannot be examined), the record whole. Fails as RunningExecutablePath
// does.
Result<std::string> StartedExecutablePath();

// Creates the hard link `name` in the directory open as `directory_fd` (or
// the path `name` for kNoDirectoryHandle) to the file the process runs, even
// when the name `recorded` (its recorded path) now names another file or
// nothing. Fails also when the running file has no name left to be linked
// from (Linux refuses it with ENOENT). Where no descriptor can be had for the
// running file, links `recorded` itself.
[[nodiscard]] Error LinkRunningExecutable(const std::string& recorded, int directory_fd,
                                          const std::string& name);

}  // namespace omnisum

#endif  // OMNISUM_BASE_SELF_PATH_H_
