// A run's lines on their way out, many whole lines a write: to a file as
// they come (-o's new file), or held until the run has succeeded (standard
// output, which shows nothing of a run that failed): in memory up to a
// bound, past it in an unlinked temporary file.
#ifndef OMNISUM_SHARD_LINE_OUTPUT_H_
#define OMNISUM_SHARD_LINE_OUTPUT_H_

#include <cstddef>
#include <string>

#include "base/result.h"
#include "shard/replacement_file.h"

namespace omnisum {

// Lines held in memory before they go to a temporary file.
inline constexpr std::size_t kHeldInMemory = std::size_t{16} << 20;

struct LineOutput {
  std::string pending;  // Lines not yet written; append whole lines, then PassLines.
  int fd = -1;          // Where the lines go as they come; -1 while they are held.
  std::string file;     // Its name in messages.
  std::size_t bound = kHeldInMemory;
  std::string spill_folder;  // Where held lines past the bound go.
  int spill_fd = -1;
  OutputFailure failure;  // The first failure: the step and its cause.
  LineOutput() = default;
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;
  ~LineOutput();
};

// Lines written to `fd`, which messages name `file`, as they come.
void StartDirectLines(int fd, const std::string& file, LineOutput* out);

// Lines held until FinishHeldLines: in memory up to `bound` bytes, past it
// in a file made and unlinked at once in `spill_folder`.
void StartHeldLines(std::size_t bound, const std::string& spill_folder, LineOutput* out);

// Writes or holds what `pending` holds once there is enough of it. Yields
// kNoError, or the cause of a failed write (also kept in `failure`).
Error PassLines(LineOutput* out);

// Writes what is pending to the file of StartDirectLines. Yields as
// PassLines.
Error FlushDirectLines(LineOutput* out);

// Writes every held line to `fd`, which messages name `shown`, and closes
// the temporary file. Yields as PassLines.
Error FinishHeldLines(int fd, const std::string& shown, LineOutput* out);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_LINE_OUTPUT_H_
