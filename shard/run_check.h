// omnisum-shard -c: a tree checked against its manifest, from the options to
// the exit status.
#ifndef OMNISUM_SHARD_RUN_CHECK_H_
#define OMNISUM_SHARD_RUN_CHECK_H_

#include "shard/options.h"
#include "tree/tree_options.h"

namespace omnisum {

// Reads the manifest that `options.manifest` names ("-": standard input),
// digests the tree under `options.directory` as `tree_options` says (the
// manifest passed over), and prints a line for each path that differs.
// Yields the status (shard/exit_status.h).
int RunCheck(const ShardOptions& options, TreeOptions tree_options);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_RUN_CHECK_H_
