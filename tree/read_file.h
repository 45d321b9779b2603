// One file of the tree opened, checked and read into its digest: the step
// that a reader working ahead of the digests would take over.
#ifndef OMNISUM_TREE_READ_FILE_H_
#define OMNISUM_TREE_READ_FILE_H_

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "digest/digest.h"

namespace omnisum {

// A name the walk found as a regular file that is none when it is opened:
// gone, or a link, a folder, a named pipe, a socket or a device put in its
// place.
inline constexpr Error kNoLongerAFile = ENOENT;

// What a reader asks of a file besides its digest: whether it is larger
// than `most_size`, then it is not read; and whether its first byte is in
// memory, which a read that does not wait tells (StartIsCached).
struct ReadChecks {
  std::uint64_t most_size = UINT64_MAX;
  bool ask_cached = false;
  bool too_large = false;   // Set when the file is larger: no digest, kNoError.
  bool not_cached = false;  // Set when asked and the system says it is not in memory.
};

// Digests the file `name` in the folder open as `folder_fd` with
// `algorithm`, reading into `buffer`, and writes the digest's bytes to
// `digest`. The file is opened without following a link and without
// waiting (O_NONBLOCK), and its kind checked again on the open descriptor.
// Adds the bytes to `*bytes_read` as each read brings them (when not
// nullptr). Yields kNoError; kNoLongerAFile; EAGAIN for a regular file
// whose read would block, which is never waited on; or the cause of a
// failed open, status query or read (EMFILE and ENFILE among them). With
// `checks` (or none), first answers them for a regular file.
Error DigestFileBelow(AlgorithmName algorithm, int folder_fd, const char* name,
                      std::vector<unsigned char>* buffer, std::atomic<std::uint64_t>* bytes_read,
                      unsigned char* digest, ReadChecks* checks = nullptr);

}  // namespace omnisum

#endif  // OMNISUM_TREE_READ_FILE_H_
