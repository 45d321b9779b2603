// Dispatch: the maker block, the installer, or a digest mode with the
// algorithm of the own name or of the first word.
#include "front/dispatch.h"

#include "digest/digest.h"
#include "front/own_name.h"
#include "setup/author_information.h"
#include "setup/install_shortcut.h"

namespace omnisum {

void Dispatch(const CommandLine& command_line) {
  if (command_line.author) {
    AuthorInformation();
    return;
  }
  if (!command_line.install.empty()) {
    InstallShortcut(command_line.install);
    return;
  }
  int chosen = InArray(GetFileName(), HashNames);
  std::vector<std::string> patterns = command_line.positional;
  if (chosen < 0) {
    if (patterns.empty()) return;
    chosen = InArray(patterns.front(), HashNames);
    if (chosen < 0) return;
    patterns.erase(patterns.begin());
  }
  const AlgorithmName algorithm = HashNames[static_cast<std::size_t>(chosen)];
  if (!patterns.empty()) {
    HashFiles(algorithm, patterns);
  } else {
    HashStdin(algorithm);
  }
}

}  // namespace omnisum
