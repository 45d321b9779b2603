// A file replaced only whole: a new file beside it, renamed over it at the end.
#ifndef OMNISUM_SHARD_REPLACEMENT_FILE_H_
#define OMNISUM_SHARD_REPLACEMENT_FILE_H_

#include <cstdint>
#include <string>

#include "base/result.h"

namespace omnisum {

// Why an output could not be made: the step and its cause.
struct OutputFailure {
  std::string what;  // Names the file and the step, e.g. "writing FILE".
  Error error = kNoError;
};

// A file being made to replace `file`: the new file beside it, open as `fd`
// for writing, and what it is, so that a walk can pass it over.
struct Replacement {
  std::string file;
  std::string temporary;
  int fd = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Creates the new file beside `file`, with the mode of the file it replaces,
// else 0666 less `umask`; an interrupt removes it from then on.
OutputFailure StartReplacement(const std::string& file, unsigned umask, Replacement* replacement);

// Flushes the new file to the disk and renames it over `file`. On a failure
// the new file is removed and `file` is as it was.
OutputFailure FinishReplacement(Replacement* replacement);

// Closes and removes the new file; `file` is as it was.
void AbandonReplacement(Replacement* replacement);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_REPLACEMENT_FILE_H_
