// ListFolder: the entries read into one string, their kinds resolved where
// the listing does not give them, then their places sorted.
#include "tree/folder_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

#include "base/directory.h"
#include "base/sys_io.h"
#include "tree/exclusion.h"

namespace omnisum {

FolderHandle::~FolderHandle() {
  if (fd >= 0) CloseDescriptor(fd);
}

bool OnAnotherDevice(const WalkOptions& options, std::uint64_t root_device,
                     const struct stat& status) {
  return options.one_file_system && static_cast<std::uint64_t>(status.st_dev) != root_device;
}

namespace {

// Whether the entry of file number `inode` may be `file`.
bool MayBe(const PassedOver& file, std::uint64_t inode) { return file.any && inode == file.inode; }

// Whether `status` is `file`'s: the device and the file number both.
bool Is(const PassedOver& file, const struct stat& status) {
  return file.any && static_cast<std::uint64_t>(status.st_dev) == file.device &&
         static_cast<std::uint64_t>(status.st_ino) == file.inode;
}

}  // namespace

Error ListFolder(int folder_fd, const WalkOptions& options, const FolderPlace& place,
                 FolderListing* listing) {
  const PassedOver& own = options.passed_over;
  const PassedOver& replaced = options.replaced;
  // The listing takes a descriptor of its own: the folder's stays open for
  // its files and subfolders.
  const int listing_fd = RetryInterrupted(-1, [&] { return dup(folder_fd); });
  if (listing_fd < 0) return errno;
  listing->names.clear();
  listing->sorted.clear();
  std::string name;
  std::string path(place.prefix);  // An entry's path from the root, for --exclude.
  bool too_long = false;
  const Error error = VisitDirectoryEntries(
      listing_fd, [&](std::string_view entry_name, EntryKind kind, std::uint64_t inode) {
        // An excluded entry costs no status query, and an excluded folder is
        // never opened.
        if (!options.exclusions.empty()) {
          path.resize(place.prefix.size());
          path.append(entry_name);
          if (IsExcluded(options.exclusions, path)) return;
        }
        const bool maybe_passed_over =
            kind != EntryKind::kDirectory && (MayBe(own, inode) || MayBe(replaced, inode));
        // Under -x every entry's device is asked, a folder's before it is
        // opened, so that no automount point is mounted; a file mounted over
        // a file of the tree is another file system's too.
        const bool device_asked = options.one_file_system && kind != EntryKind::kOther;
        if (kind == EntryKind::kUnknown || maybe_passed_over || device_asked) {
          name.assign(entry_name);
          const Result<struct stat> status = StatBelow(folder_fd, name.c_str());
          // An entry gone since the listing is no file of the tree, and neither
          // is the run's own output, the file it replaces or what -x leaves out.
          const bool left = status.error != kNoError || Is(own, status.value) ||
                            Is(replaced, status.value) ||
                            OnAnotherDevice(options, place.root_device, status.value);
          if (left) {
            kind = EntryKind::kOther;
          } else if (S_ISREG(status.value.st_mode)) {
            kind = EntryKind::kFile;
          } else {
            kind = S_ISDIR(status.value.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
          }
        }
        if (kind == EntryKind::kOther) return;
        const std::size_t size = entry_name.size() + (kind == EntryKind::kDirectory ? 1 : 0);
        if (listing->names.size() + size > std::numeric_limits<std::uint32_t>::max()) {
          too_long = true;
          return;
        }
        listing->sorted.push_back(
            {static_cast<std::uint32_t>(listing->names.size()), static_cast<std::uint32_t>(size)});
        listing->names.append(entry_name);
        if (kind == EntryKind::kDirectory) listing->names.push_back('/');
      });
  if (error != kNoError) return error;
  if (too_long) return EOVERFLOW;
  // std::string_view compares its bytes as unsigned values.
  const std::string_view names = listing->names;
  std::sort(listing->sorted.begin(), listing->sorted.end(),
            [names](const FolderListing::Span& a, const FolderListing::Span& b) {
              return names.substr(a.start, a.size) < names.substr(b.start, b.size);
            });
  listing->names.shrink_to_fit();
  listing->sorted.shrink_to_fit();
  return kNoError;
}

}  // namespace omnisum
