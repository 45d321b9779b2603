// omnisum-shard -c: a tree checked against its manifest, from the options to
// the exit status.
#ifndef OMNISUM_SHARD_CHECK_MAIN_H_
#define OMNISUM_SHARD_CHECK_MAIN_H_

#include "shard/options.h"

namespace omnisum {

// The statuses of a check besides 0 (every record matches, nothing is new)
// and those it shares with a manifest run: 2 for standard output that could
// not be written, 3 for memory, 128 + N for a signal. A folder that cannot
// be read gives 5, not a manifest run's 1, which here says that something
// differs.
inline constexpr int kCheckDiffers = 1;
inline constexpr int kCheckUnusableManifest = 4;
inline constexpr int kCheckIncomplete = 5;

// Reads the manifest that `options.manifest` names ("-": standard input),
// digests the tree under `options.directory` with `jobs` threads, and prints
// a line for each path that differs. Yields the status.
int RunCheck(const ShardOptions& options, unsigned jobs);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_CHECK_MAIN_H_
