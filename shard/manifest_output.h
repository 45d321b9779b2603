// A manifest's line for one digested file.
#ifndef OMNISUM_SHARD_MANIFEST_OUTPUT_H_
#define OMNISUM_SHARD_MANIFEST_OUTPUT_H_

#include <string>

#include "tree/tree_digest.h"

namespace omnisum {

// Appends the line "<hex>  <path>" of `file`, which has a digest, to `out`.
void AppendManifestLine(const DigestedFile& file, std::string* out);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MANIFEST_OUTPUT_H_
