// Complain, Cause and PathInTree.
#include "shard/messages.h"

#include <cstring>

#include "base/sys_io.h"

namespace omnisum {

// Only Complain writes; UnreadableFolderMessage just returns its text, made of PathInTree's path
// and Cause's words, for its caller to print.
void Complain(const std::string& text) {
  (void)WriteText(kStderr, "omnisum-shard: " + text + "\n");
}

std::string Cause(Error error) { return std::strerror(error); }

std::string PathInTree(const std::string& directory, const std::string& inside) {
  if (inside == ".") return directory;
  // The directory must not be empty, or back() is undefined; "/" and "etc" give "/etc", not
  // "//etc".
  return directory.back() == '/' ? directory + inside : directory + "/" + inside;
}

std::string UnreadableFolderMessage(const std::string& directory, const std::string& inside,
                                    Error error) {
  std::string message = PathInTree(directory, inside) + ": " + Cause(error);
  if (inside != ".") message += " (--exclude PATTERN leaves a folder out of the run)";
  return message;
}

}  // namespace omnisum
