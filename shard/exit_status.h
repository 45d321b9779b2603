// omnisum-shard's exit statuses, besides a signal's 128 + N and GNU
// parallel's own, and the status each way a tree digest ends gives. The
// usage text (shard/options.cc) and the manual page give the same table.
#ifndef OMNISUM_SHARD_EXIT_STATUS_H_
#define OMNISUM_SHARD_EXIT_STATUS_H_

#include "tree/tree_digest.h"

namespace omnisum {

// A manifest run.
inline constexpr int kShardSucceeded = 0;
inline constexpr int kShardWalkFailed = 1;  // A folder could not be read, or descriptors ran out.
inline constexpr int kShardUsageOrOutput = 2;
inline constexpr int kShardOutOfMemory = 3;  // Memory ran out, or no thread could be started.

// The statuses of a check besides 0 (every record matches, nothing is new)
// and those it shares with a manifest run: 2 for standard output that could
// not be written, 3 for memory, 128 + N for a signal. A tree that cannot be
// read gives 5, not a manifest run's 1, which here says that something
// differs (a folder below it is a difference).
inline constexpr int kCheckDiffers = 1;
inline constexpr int kCheckUnusableManifest = 4;
inline constexpr int kCheckIncomplete = 5;

// The status of a tree digest that ended with `outcome` in a manifest run,
// or in a check when `check`; kShardSucceeded for kDigested.
constexpr int StatusOfTree(TreeOutcome outcome, bool check) {
  switch (outcome) {
    case TreeOutcome::kDigested:
      return kShardSucceeded;
    case TreeOutcome::kWalkFailed:
    case TreeOutcome::kOutOfDescriptors:
    case TreeOutcome::kEngineFailed:
      return check ? kCheckIncomplete : kShardWalkFailed;
    case TreeOutcome::kOutOfMemory:
      return kShardOutOfMemory;
    case TreeOutcome::kSinkFailed:
    case TreeOutcome::kStopRequested:
      break;
  }
  return kShardUsageOrOutput;
}

}  // namespace omnisum

#endif  // OMNISUM_SHARD_EXIT_STATUS_H_
