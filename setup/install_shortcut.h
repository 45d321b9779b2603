// The link installer: the nine command names as hard links in a directory.
#ifndef OMNISUM_SETUP_INSTALL_SHORTCUT_H_
#define OMNISUM_SETUP_INSTALL_SHORTCUT_H_

#include <string>

namespace omnisum {

// Creates in `directory` one hard link to the running executable's file for
// every name of HashNames, in table order, and prints a line for each:
// created or failed, with the executable's recorded path. Never removes or
// replaces an entry. Prints nothing when the executable's path or the working
// directory cannot be had, or when `directory` is not a directory (following
// symbolic links) or cannot be examined.
void InstallShortcut(const std::string& directory);

}  // namespace omnisum

#endif  // OMNISUM_SETUP_INSTALL_SHORTCUT_H_
