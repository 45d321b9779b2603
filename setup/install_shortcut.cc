// InstallShortcut: the nine command names as hard links.
#include "setup/install_shortcut.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/path.h"
#include "base/self_path.h"
#include "base/sys_io.h"
#include "base/working_directory.h"
#include "digest/digest.h"

namespace omnisum {

void InstallShortcut(const std::string& directory) {
  const Result<std::string> executable = RunningExecutablePath();
  if (executable.error != kNoError) return;
  std::string absolute;
  // An absolute directory needs no working directory, so one that cannot be
  // had (removed, or unreadable on the way up) must not stop the install.
  if (directory[0] == '/') {
    absolute = CleanPath(directory);
  } else {
    const Result<std::string> working = WorkingDirectory();
    if (working.error != kNoError) return;
    absolute = MakeAbsolute(directory, working.value);
  }
  // Every link goes into the directory opened here, even if the path comes
  // to name another one while the links are made; a path that names no
  // directory (ENOTDIR) gets no line at all. Where no handle can be had, the
  // links are made by their paths: a process without a descriptor to spare,
  // or a directory its user may write but not read on a system whose handles
  // need read permission (no O_PATH or O_SEARCH).
  Result<int> directory_fd = OpenDirectoryHandle(absolute);
  const bool by_path = IsOutOfDescriptors(directory_fd.error) || directory_fd.error == EACCES;
  if (by_path) {
    const Result<struct stat> status = StatPath(absolute);
    if (status.error != kNoError || !S_ISDIR(status.value.st_mode)) return;
    directory_fd = {kNoDirectoryHandle, kNoError};
  }
  if (directory_fd.error != kNoError) return;
  std::string prefix = absolute;
  if (prefix.back() != '/') prefix.push_back('/');
  for (std::string_view name : HashNames) {
    std::string link_path = prefix;
    link_path.append(name);
    const Error error = LinkRunningExecutable(executable.value, directory_fd.value,
                                              by_path ? link_path : std::string(name));
    std::string output_line = "为 ";
    output_line.append(link_path).append("\t<<===>>\t").append(executable.value);
    output_line.append(error == kNoError ? " 创建了硬链接\n" : " 创建链接错误\n");
    WriteText(kStdout, output_line);
  }
  if (!by_path) CloseDescriptor(directory_fd.value);
}

}  // namespace omnisum
