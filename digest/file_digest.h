// The digest of one file for the file mode: the text of its line's first
// field, or why the file has no line.
#ifndef OMNISUM_DIGEST_FILE_DIGEST_H_
#define OMNISUM_DIGEST_FILE_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "digest/digest.h"
#include "digest/engine.h"

namespace omnisum {

// Yields the lowercase hexadecimal digest of what the file at `path` holds,
// read until a read yields no bytes. Fails with the cause of a failed open,
// status or read (a digest of part of a file is no digest of the file),
// EISDIR for a directory, or the engine's cause (digest/engine.h).
Result<std::string> DigestFile(AlgorithmName algorithm, const std::string& path);

// A digest's bytes: the first `size` of `bytes`.
struct DigestBytes {
  unsigned char bytes[kMaxDigestSize] = {};
  std::size_t size = 0;
};

// No size known: DigestContent reads to the read that yields no bytes.
inline constexpr std::uint64_t kUnknownSize = UINT64_MAX;

// Yields the digest of what `fd` delivers up to the read that yields no
// bytes, reading up to `buffer_size` bytes at a time into `buffer`; the
// digest is the same whatever the buffer's size. Where `known_size` is a
// regular file's size from its status, a read shorter than the buffer that
// brings what was read to it ends the data too, one read fewer for a small
// file (a file that grows after the status is as if read just before it
// grew; one whose size says less, as procfs's 0, is read to its end).
// Fails with the cause of a failed read (a digest of part of the data is no
// digest of it) or the engine's.
Result<DigestBytes> DigestContent(AlgorithmName algorithm, int fd, unsigned char* buffer,
                                  std::size_t buffer_size, std::uint64_t known_size = kUnknownSize);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_FILE_DIGEST_H_
