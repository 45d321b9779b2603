// SpareDescriptors: the soft limit less the reserve.
#include "tree/descriptor_room.h"

#include <sys/resource.h>

#include <cstdint>

namespace omnisum {
namespace {

// The standard streams, the output, the walk's path down to a depth of a
// few dozen, and what the libraries open.
constexpr std::uint64_t kReserve = 64;
// For each digest thread: the file it reads and the folders of the batches
// queued for it.
constexpr std::uint64_t kPerJob = 6;
constexpr std::uint64_t kNoBound = std::uint64_t{1} << 20;

}  // namespace

std::size_t SpareDescriptors(unsigned jobs) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoBound;
  const std::uint64_t soft = static_cast<std::uint64_t>(limit.rlim_cur);
  const std::uint64_t needed = kReserve + kPerJob * jobs;
  if (soft <= needed) return 0;
  return static_cast<std::size_t>(soft - needed < kNoBound ? soft - needed : kNoBound);
}

}  // namespace omnisum
