// A check that holds in every build: a failed one aborts, which both
// libFuzzer and the replay driver report.
#ifndef OMNISUM_FUZZ_FUZZ_CHECK_H_
#define OMNISUM_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

#endif  // OMNISUM_FUZZ_FUZZ_CHECK_H_
