// ListFolder: the listing, each entry of unknown kind (and any that may be
// the run's own output) asked for its status, then the sort.
#include "tree/folder_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/sys_io.h"

namespace omnisum {

Error ListFolder(int parent_fd, const char* name, const WalkOptions& options,
                 FolderListing* listing) {
  const PassedOver& passed_over = options.passed_over;
  const Result<int> opened = OpenDirectoryBelow(parent_fd, name);
  if (opened.error != kNoError) return opened.error;
  auto folder = std::make_shared<FolderHandle>(opened.value);
  // The listing takes a descriptor of its own: the folder's stays open for
  // its files and subfolders.
  const int listing_fd = RetryInterrupted(-1, [&] { return dup(folder->fd); });
  if (listing_fd < 0) return errno;
  std::vector<DirectoryEntry> entries;
  if (const Error error = ListDirectoryEntries(listing_fd, &entries); error != kNoError) {
    return error;
  }
  for (DirectoryEntry& entry : entries) {
    const bool maybe_passed_over =
        passed_over.any && entry.inode == passed_over.inode && entry.kind != EntryKind::kDirectory;
    if (entry.kind != EntryKind::kUnknown && !maybe_passed_over) continue;
    const Result<struct stat> status = StatBelow(folder->fd, entry.name.c_str());
    // An entry gone since the listing is no file of the tree, and neither is
    // the run's own output.
    const bool gone_or_ours =
        status.error != kNoError ||
        (passed_over.any && static_cast<std::uint64_t>(status.value.st_dev) == passed_over.device &&
         static_cast<std::uint64_t>(status.value.st_ino) == passed_over.inode);
    if (gone_or_ours) {
      entry.kind = EntryKind::kOther;
    } else if (S_ISREG(status.value.st_mode)) {
      entry.kind = EntryKind::kFile;
    } else {
      entry.kind = S_ISDIR(status.value.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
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
  listing->folder = std::move(folder);
  listing->entries = std::move(entries);
  return kNoError;
}

}  // namespace omnisum
