// The digest of one file for the file mode: the text of its line's first
// field, or why the file has no line.
#ifndef OMNISUM_DIGEST_FILE_DIGEST_H_
#define OMNISUM_DIGEST_FILE_DIGEST_H_

#include <string>

#include "base/result.h"
#include "digest/digest.h"

namespace omnisum {

// Yields the lowercase hexadecimal digest of what the file at `path` holds,
// read until a read yields no bytes. Fails with the cause of a failed open,
// status or read (a digest of part of a file is no digest of the file),
// EISDIR for a directory, or the engine's cause (digest/engine.h).
Result<std::string> DigestFile(AlgorithmName algorithm, const std::string& path);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_FILE_DIGEST_H_
