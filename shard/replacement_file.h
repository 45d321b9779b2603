// A file replaced only whole: a new file beside it, renamed over it at the end.
#ifndef OMNISUM_SHARD_REPLACEMENT_FILE_H_
#define OMNISUM_SHARD_REPLACEMENT_FILE_H_

#include <cstdint>
#include <string>

#include "base/result.h"

namespace omnisum {

// Why an output could not be made: the step and its cause, or (`error`
// kNoError) only the words of `what`.
struct OutputFailure {
  std::string what;  // Names the file and the step, e.g. "writing FILE"; "" for none.
  Error error = kNoError;
};

// Whether `failure` is one.
bool IsFailure(const OutputFailure& failure);

// The message for `failure`: its words and, where there is one, its cause.
std::string Describe(const OutputFailure& failure);

// A file being made to replace `file`: the new file in the folder that held
// the file replaced at the start, open as `folder_fd` (a folder moved away
// meanwhile takes both with it), open as `fd` for writing; and what the new
// and the old file are, so that a walk can pass them over.
struct Replacement {
  std::string file;       // As the user named it; a link's target when it is one.
  std::string temporary;  // The new file's path, for messages.
  int folder_fd = -1;
  std::string name;            // The file's name in its folder.
  std::string temporary_name;  // The new file's.
  int fd = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool replaces = false;  // Whether `file` was there at the start, a regular file.
  std::uint64_t old_device = 0;
  std::uint64_t old_inode = 0;
};

// Creates the new file beside `file`, with the mode of the file it replaces,
// else 0666 less `umask`; an interrupt removes it from then on. A symbolic
// link is followed: its target is what is replaced. Refuses, before making
// anything, a `file` that is there but no regular file (a folder, a device, a
// named pipe, a socket).
OutputFailure StartReplacement(const std::string& file, unsigned umask, Replacement* replacement);

// Flushes the new file to the disk and renames it over `file`. On a failure
// the new file is removed and `file` is as it was.
OutputFailure FinishReplacement(Replacement* replacement);

// Closes and removes the new file; `file` is as it was.
void AbandonReplacement(Replacement* replacement);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_REPLACEMENT_FILE_H_
