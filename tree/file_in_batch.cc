// DigestFileInBatch: the file mode's digest of one file, kept in its slot.
#include "tree/file_in_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "base/sys_io.h"
#include "digest/file_digest.h"

namespace omnisum {

void DigestFileInBatch(AlgorithmName algorithm, std::size_t digest_size, FileBatch* batch,
                       std::size_t i, int fd, std::vector<unsigned char>* buffer,
                       ProgressCounts* counts, bool* not_cached) {
  Error& error = batch->errors[i];
  std::uint64_t size = 0;
  // A descriptor passed in leaves `error` as the slot holds it, so the slot must begin as kNoError
  // for the file to be digested.
  if (fd < 0) {
    const std::string name(batch->names, batch->starts[i], batch->starts[i + 1] - batch->starts[i]);
    const Result<int> opened = OpenFileBelow(batch->folder->fd, name.c_str());
    fd = opened.value;
    error = opened.error;
  }
  if (error == kNoError) {
    const Result<struct stat> status = StatDescriptor(fd);
    if (status.error != kNoError) {
      error = status.error;
    } else if (!S_ISREG(status.value.st_mode)) {
      error = kNoLongerAFile;
    } else {
      size = static_cast<std::uint64_t>(status.value.st_size);
      // Asked before the advice and the reading, which may themselves bring the file into memory.
      if (not_cached != nullptr && !StartIsCached(fd)) *not_cached = true;
      if (size > buffer->size()) AdviseSequential(fd);
      const Result<DigestBytes> digest =
          DigestContent(algorithm, fd, buffer->data(), buffer->size(), size);
      error = digest.error;
      if (error == kNoError) {
        // Each file has its own stretch: with 32-byte digests, file 3 fills bytes 96 to 127.
        std::copy_n(digest.value.bytes, digest_size,
                    batch->digests.begin() + static_cast<std::ptrdiff_t>(i * digest_size));
      }
    }
    CloseDescriptor(fd);
  }
  if (counts != nullptr) {
    counts->files_done.fetch_add(1, std::memory_order_relaxed);
    counts->bytes_done.fetch_add(size, std::memory_order_relaxed);
  }
  // fetch_sub yields the count before it, so 1 marks the last file. No other file of the batch
  // then still needs the folder's descriptor to open by name.
  if (batch->left.fetch_sub(1, std::memory_order_acq_rel) == 1) batch->folder.reset();
}

}  // namespace omnisum
