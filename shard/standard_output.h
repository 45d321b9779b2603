// The finished manifest put on standard output whole, or nothing of it.
#ifndef OMNISUM_SHARD_STANDARD_OUTPUT_H_
#define OMNISUM_SHARD_STANDARD_OUTPUT_H_

#include <cstdint>
#include <functional>

#include "base/result.h"

namespace omnisum {

// Writes the `size` bytes that `write` writes to the descriptor it is given
// to standard output. An interrupt that comes meanwhile ends the run only
// once they are all written (a second one at once). Where standard output
// is a regular file, bytes past its file-size limit fail the run before any
// is written (EFBIG), and a failed write cuts the file back to the size it
// had. Yields the cause of a failure.
Error PutOnStandardOutput(std::uint64_t size, const std::function<Error(int)>& write);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_STANDARD_OUTPUT_H_
