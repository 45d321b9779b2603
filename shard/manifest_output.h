// Where a manifest goes: its lines written to a descriptor.
#ifndef OMNISUM_SHARD_MANIFEST_OUTPUT_H_
#define OMNISUM_SHARD_MANIFEST_OUTPUT_H_

#include <cstdint>

#include "base/result.h"
#include "tree/tree_digest.h"

namespace omnisum {

// Writes the line "<hex>  <path>" of every digested file of `tree` to `fd`
// in order, many whole lines a write. Yields the cause of a failed write.
Error WriteManifest(const TreeDigest& tree, int fd);

// The bytes that WriteManifest writes for `tree`.
std::uint64_t ManifestSize(const TreeDigest& tree);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_OUTPUT_H_
