// WalkTree: one folder listed and sorted at a time, depth first, holding
// the open folders along the current path and their sorted entries.
#include "tree/walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/directory.h"
#include "base/sys_io.h"
#include "tree/exclusion.h"

namespace omnisum {

FolderHandle::~FolderHandle() {
  if (fd >= 0) CloseDescriptor(fd);
}

namespace {

// A folder on the current path: its handle, its entries sorted (a folder's
// name with a final '/'), the next entry to visit and the length of its path
// prefix.
struct Level {
  std::shared_ptr<FolderHandle> folder;
  std::vector<DirectoryEntry> entries;
  std::size_t next = 0;
  std::size_t prefix_size = 0;
};

// Yields true when `error`, of opening a folder the listing named, says it
// is gone or no folder now.
bool IsNoLongerAFolder(Error error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Yields true when -x keeps the walk out of the entry whose status is
// `status`: its device is another than the root's.
bool OnAnotherDevice(const WalkOptions& options, std::uint64_t root_device,
                     const struct stat& status) {
  return options.one_file_system && static_cast<std::uint64_t>(status.st_dev) != root_device;
}

// Lists the folder open as `folder`, whose path from the root is `prefix`,
// into `level`, kinds resolved, the entries that `options` leaves out
// dropped, and sorted: the one place that decides which entries of a folder
// the walk yields. Yields the cause of a failure.
Error ListLevel(const WalkOptions& options, std::uint64_t root_device, std::string_view prefix,
                Level* level) {
  const PassedOver& passed_over = options.passed_over;
  // The listing takes a descriptor of its own: the folder's stays open for
  // its files and subfolders.
  const int listing = RetryInterrupted(-1, [&] { return dup(level->folder->fd); });
  if (listing < 0) return errno;
  std::vector<DirectoryEntry> entries;
  if (const Error error = ListDirectoryEntries(listing, &entries); error != kNoError) return error;
  // An excluded entry costs no status query, and an excluded folder is
  // never opened.
  if (!options.exclusions.empty()) {
    std::string path(prefix);
    std::erase_if(entries, [&](const DirectoryEntry& entry) {
      path.resize(prefix.size());
      path.append(entry.name);
      return IsExcluded(options.exclusions, path);
    });
  }
  for (DirectoryEntry& entry : entries) {
    const bool maybe_passed_over =
        passed_over.any && entry.inode == passed_over.inode && entry.kind != EntryKind::kDirectory;
    // Under -x every entry's device is asked, a folder's before it is
    // opened, so that no automount point is mounted; a file mounted over a
    // file of the tree is another file system's too.
    const bool device_asked = options.one_file_system && entry.kind != EntryKind::kOther;
    if (entry.kind != EntryKind::kUnknown && !maybe_passed_over && !device_asked) continue;
    const Result<struct stat> status = StatBelow(level->folder->fd, entry.name.c_str());
    // An entry gone since the listing is no file of the tree, and neither is
    // the run's own output or what -x leaves out.
    const bool left =
        status.error != kNoError ||
        (passed_over.any && static_cast<std::uint64_t>(status.value.st_dev) == passed_over.device &&
         static_cast<std::uint64_t>(status.value.st_ino) == passed_over.inode) ||
        OnAnotherDevice(options, root_device, status.value);
    entry.kind = EntryKind::kOther;
    if (left) continue;
    if (S_ISREG(status.value.st_mode)) {
      entry.kind = EntryKind::kFile;
    } else if (S_ISDIR(status.value.st_mode)) {
      entry.kind = EntryKind::kDirectory;
    }
  }
  std::erase_if(entries,
                [](const DirectoryEntry& entry) { return entry.kind == EntryKind::kOther; });
  for (DirectoryEntry& entry : entries) {
    if (entry.kind == EntryKind::kDirectory) entry.name.push_back('/');
  }
  // std::string compares its bytes as unsigned values.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  level->entries = std::move(entries);
  return kNoError;
}

}  // namespace

WalkFailure WalkTree(int root_fd, const WalkOptions& options,
                     const std::function<bool(const FoundFile&)>& take) {
  const Result<int> root = OpenDirectoryBelow(root_fd, ".");
  if (root.error != kNoError) return {".", root.error};
  std::vector<Level> levels(1);
  levels[0].folder = std::make_shared<FolderHandle>(root.value);
  std::uint64_t root_device = 0;
  if (options.one_file_system) {
    const Result<struct stat> status = StatDescriptor(root.value);
    if (status.error != kNoError) return {".", status.error};
    root_device = static_cast<std::uint64_t>(status.value.st_dev);
  }
  if (const Error error = ListLevel(options, root_device, "", &levels[0]); error != kNoError) {
    return {".", error};
  }
  std::string path;  // The current folder's prefix, then an entry's name.
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const std::string& name = level.entries[level.next++].name;
    path.resize(level.prefix_size);
    if (name.back() != '/') {
      std::uint64_t size = 0;
      if (options.with_sizes) {
        const Result<struct stat> status = StatBelow(level.folder->fd, name.c_str());
        if (status.error == kNoError) size = static_cast<std::uint64_t>(status.value.st_size);
      }
      const FoundFile file{level.folder, path, name, size};
      if (!take(file)) return {};
      continue;
    }
    path.append(name);
    const std::string folder_name = name.substr(0, name.size() - 1);
    const Result<int> opened = OpenDirectoryBelow(level.folder->fd, folder_name.c_str());
    // A folder gone since the listing, or no longer a folder (a file or a
    // link put in its place), is none of the tree, as a file gone is none:
    // on a live system a run would otherwise fail at every folder removed
    // while it walks.
    if (IsNoLongerAFolder(opened.error)) continue;
    if (opened.error != kNoError) return {path.substr(0, path.size() - 1), opened.error};
    Level below;
    below.folder = std::make_shared<FolderHandle>(opened.value);
    below.prefix_size = path.size();
    // A file system mounted there since the listing is left out all the same.
    if (options.one_file_system) {
      const Result<struct stat> status = StatDescriptor(opened.value);
      if (status.error != kNoError) return {path.substr(0, path.size() - 1), status.error};
      if (OnAnotherDevice(options, root_device, status.value)) continue;
    }
    if (const Error error = ListLevel(options, root_device, path, &below); error != kNoError) {
      return {path.substr(0, path.size() - 1), error};
    }
    levels.push_back(std::move(below));
  }
  return {};
}

}  // namespace omnisum
