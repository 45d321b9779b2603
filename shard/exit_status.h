// omnisum-shard's exit statuses, besides a signal's 128 + N and GNU
// parallel's own.
#ifndef OMNISUM_SHARD_EXIT_STATUS_H_
#define OMNISUM_SHARD_EXIT_STATUS_H_

namespace omnisum {

inline constexpr int kShardSucceeded = 0;
inline constexpr int kShardWalkFailed = 1;
inline constexpr int kShardUsageOrOutput = 2;
inline constexpr int kShardOutOfMemory = 3;

// The statuses of a check besides 0 (every record matches, nothing is new)
// and those it shares with a manifest run: 2 for standard output that could
// not be written, 3 for memory, 128 + N for a signal. A folder that cannot
// be read gives 5, not a manifest run's 1, which here says that something
// differs.
inline constexpr int kCheckDiffers = 1;
inline constexpr int kCheckUnusableManifest = 4;
inline constexpr int kCheckIncomplete = 5;

}  // namespace omnisum

#endif  // OMNISUM_SHARD_EXIT_STATUS_H_
