// omnisum-shard's run, from its command line to its exit status.
#ifndef OMNISUM_SHARD_SHARD_MAIN_H_
#define OMNISUM_SHARD_SHARD_MAIN_H_

namespace omnisum {

// Exit statuses besides a signal's 128 + N and GNU parallel's own.
inline constexpr int kShardSucceeded = 0;
inline constexpr int kShardWalkFailed = 1;
inline constexpr int kShardUsageOrOutput = 2;
inline constexpr int kShardOutOfMemory = 3;

// Runs omnisum-shard over its command-line words and yields its status.
int RunShard(int argc, char** argv);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_SHARD_MAIN_H_
