/*
 * Creates, fills and removes the tests' temporary folders and files; a failed creation or write
 * throws std::runtime_error, while RemoveTree drops its errors.
 */
#include "tests/scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace omnisum::testing_support {

std::string MakeScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/omnisum-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so pattern must be writable and holds the
  // real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Open to all, whatever the umask: some tests run the program as another user.
  chmod(pattern.c_str(), 0755);
  return pattern;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void WriteFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each round resumes at done. Empty content skips the
  // loop and leaves an empty file.
  while (done < content.size()) {
    const ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put <= 0) throw std::runtime_error("cannot write " + path);
    done += static_cast<std::size_t>(put);
  }
  // The umask trims the mode passed to open, and an existing file keeps its old one, hence the
  // explicit mode.
  fchmod(fd, 0644);
  close(fd);
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make " + path);
  }
  chmod(path.c_str(), 0755);
}

}  // namespace omnisum::testing_support
