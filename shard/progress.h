// The progress line on a terminal: files and bytes digested of those found,
// the rate and, once the walk has ended, the time left.
#ifndef OMNISUM_SHARD_PROGRESS_H_
#define OMNISUM_SHARD_PROGRESS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tree/tree_digest.h"

namespace omnisum {

// The progress line's text for the counts, `seconds` into the run.
std::string ProgressText(std::uint64_t files_done, std::uint64_t files_found,
                         std::uint64_t bytes_done, std::uint64_t bytes_found, bool walk_ended,
                         double seconds);

// The line that stays on the terminal after a whole tree: the files and
// bytes digested and the time taken.
std::string SummaryText(std::uint64_t files, std::uint64_t bytes, double seconds);

// A thread that redraws the line on standard error at most 10 times a
// second from `counters`; the line is erased when the display stops, and
// also when an interrupt ends the run.
struct ProgressDisplay {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  const ProgressCounts* counters = nullptr;
  std::chrono::steady_clock::time_point start;
};

// Starts drawing. Yields false when the thread could not start (the run
// goes on without the line).
bool StartProgress(const ProgressCounts* counters, ProgressDisplay* display);

// Stops drawing and erases the line, if StartProgress started it; with
// `summarise` (the whole tree was digested), writes SummaryText's line in
// its place.
void StopProgress(ProgressDisplay* display, bool summarise);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_PROGRESS_H_
