// One file of a batch digested into it.
#ifndef OMNISUM_TREE_FILE_IN_BATCH_H_
#define OMNISUM_TREE_FILE_IN_BATCH_H_

#include <cstddef>
#include <vector>

#include "digest/digest.h"
#include "tree/tree_digest.h"

namespace omnisum {

// Opens file `i` of `batch` unless `fd` is open as it already, digests it
// with `algorithm` reading into `buffer`, and keeps its digest or the cause
// of a failed open, status query or read in the batch; closes the file, counts
// it in `counts` (or none), and the last file's thread lets the folder go.
// With `not_cached` (or none), also asks whether the file's first byte was in
// memory and sets `*not_cached` when it was not.
void DigestFileInBatch(AlgorithmName algorithm, std::size_t digest_size, FileBatch* batch,
                       std::size_t i, int fd, std::vector<unsigned char>* buffer,
                       ProgressCounts* counts, bool* not_cached = nullptr);

}  // namespace omnisum

#endif  // OMNISUM_TREE_FILE_IN_BATCH_H_
