// PutFinishedOutput: the file-size limit asked first, the bytes written
// with interrupts deferred, a regular file cut back after a failure.
#include "shard/standard_output.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sys_io.h"
#include "shard/interrupts.h"

namespace omnisum {
namespace {

// Where standard output stands when it is a regular file: the offset the
// bytes go to and the size it has.
struct FileStart {
  bool regular = false;
  off_t offset = 0;
  off_t size = 0;
};

FileStart StartOf(int fd) {
  const Result<struct stat> status = StatDescriptor(fd);
  if (status.error != kNoError || !S_ISREG(status.value.st_mode)) return {};
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return {};
  // Opened to append, the bytes go to the end whatever the offset says.
  const int flags = fcntl(fd, F_GETFL);
  const bool appending = flags >= 0 && (flags & O_APPEND) != 0;
  return {true, appending ? status.value.st_size : offset, status.value.st_size};
}

// Whether `size` more bytes from `start` pass the file-size limit.
bool PastSizeLimit(const FileStart& start, std::uint64_t size) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  const auto from = static_cast<std::uint64_t>(start.offset);
  const auto most = static_cast<std::uint64_t>(limit.rlim_cur);
  return from > most || size > most - from;
}

}  // namespace

Error PutFinishedOutput(int fd, std::uint64_t size, const std::function<Error()>& write) {
  const FileStart start = StartOf(fd);
  if (start.regular && size > 0 && PastSizeLimit(start, size)) return EFBIG;
  Error error = kNoError;
  FinishBeforeInterrupts([&] { error = write(); });
  if (error != kNoError && start.regular) {
    // The bytes that went out are taken back: the file keeps the size it had.
    (void)RetryInterrupted(-1, [&] { return ftruncate(fd, start.size); });
    (void)lseek(fd, start.offset, SEEK_SET);
  }
  return error;
}

}  // namespace omnisum
