// The working directory as the user sees it, for making a relative path
// absolute.
#ifndef OMNISUM_BASE_WORKING_DIRECTORY_H_
#define OMNISUM_BASE_WORKING_DIRECTORY_H_

#include <string>

#include "base/result.h"

namespace omnisum {

// The working directory as the user sees it: the text of PWD when it is
// absolute and names the same file as "." (same device and file number),
// keeping the symbolic links the shell went through; otherwise the system's
// answer. Fails when "." cannot be examined or the system cannot say.
Result<std::string> WorkingDirectory();

}  // namespace omnisum

#endif  // OMNISUM_BASE_WORKING_DIRECTORY_H_
