// Where a manifest goes: its lines written to a descriptor.
#ifndef OMNISUM_SHARD_MANIFEST_OUTPUT_H_
#define OMNISUM_SHARD_MANIFEST_OUTPUT_H_

#include "base/result.h"
#include "tree/tree_digest.h"

namespace omnisum {

// Writes the line "<hex>  <path>" of every digested file of `tree` to `fd`
// in order, many whole lines a write. Yields the cause of a failed write.
Error WriteManifest(const TreeDigest& tree, int fd);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_OUTPUT_H_
