// The running executable's path as the operating system records it: the one
// part of the program that differs from system to system.
#ifndef OMNISUM_BASE_SELF_PATH_H_
#define OMNISUM_BASE_SELF_PATH_H_

#include <string>

namespace omnisum {

// The path of the running executable from the system's own record of this
// process (never the first command-line word). Yields false where the system
// keeps no such record or the query fails.
bool RunningExecutablePath(std::string* path);

}  // namespace omnisum

#endif  // OMNISUM_BASE_SELF_PATH_H_
