// The finished manifest put on standard output whole, or nothing of it.
#ifndef OMNISUM_SHARD_STANDARD_OUTPUT_H_
#define OMNISUM_SHARD_STANDARD_OUTPUT_H_

#include <cstdint>
#include <functional>

#include "base/result.h"

namespace omnisum {

// Runs `write`, which writes the run's `size` finished bytes to `fd`
// (standard output). An interrupt that comes meanwhile ends the run only
// once they are all written (a second one at once). Where `fd` is a regular
// file, bytes past its file-size limit fail before any is written (EFBIG),
// and a failed write cuts the file back to the size it had. Yields the
// cause of a failure: EFBIG, or what `write` yields.
Error PutFinishedOutput(int fd, std::uint64_t size, const std::function<Error()>& write);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_STANDARD_OUTPUT_H_
