// Where a manifest goes: standard output, or a file replaced only whole.
#ifndef OMNISUM_SHARD_MANIFEST_OUTPUT_H_
#define OMNISUM_SHARD_MANIFEST_OUTPUT_H_

#include <functional>
#include <string>

#include "base/result.h"
#include "shard/tree_digest.h"

namespace omnisum {

// Writes the line "<hex>  <path>" of every digested file of `tree` to `fd`
// in order, many whole lines a write. Yields the cause of a failed write.
Error WriteManifest(const TreeDigest& tree, int fd);

// Why an output could not be made: the step and its cause.
struct OutputFailure {
  std::string what;  // Names the file and the step, e.g. "writing FILE".
  Error error = kNoError;
};

// Makes `file` hold what `write` writes to the descriptor it is given: into a
// new file beside it, flushed to the disk, then renamed over it. `file` is
// as it was unless every step succeeded; the new file is removed on every
// way out, an interrupt's included. The new file has the mode of the file it
// replaces, else 0666 less `umask`.
OutputFailure WriteReplacing(const std::string& file, unsigned umask,
                             const std::function<Error(int fd)>& write);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_OUTPUT_H_
