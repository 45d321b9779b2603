// UsableProcessors: sched_getaffinity where there is one.
#include "tree/processors.h"

#include <sched.h>
#include <unistd.h>

namespace omnisum {

unsigned UsableProcessors() {
#if defined(CPU_COUNT)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails with EINVAL where the kernel's mask is wider than a cpu_set_t; the online count below
  // then serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const auto online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf yields -1 when it cannot tell, which cast to unsigned would become 4294967295.
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace omnisum
