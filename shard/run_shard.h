// omnisum-shard's run, from its command line to its exit status.
#ifndef OMNISUM_SHARD_RUN_SHARD_H_
#define OMNISUM_SHARD_RUN_SHARD_H_

namespace omnisum {

// Runs omnisum-shard over its command-line words and yields its status.
int RunShard(int argc, char** argv);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_RUN_SHARD_H_
