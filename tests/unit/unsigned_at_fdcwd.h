// Included before everything else in the build check
// omnisum_unsigned_at_fdcwd (tests/CMakeLists.txt): AT_FDCWD as DragonFly BSD
// defines it, an unsigned int, so that a sign conversion of it fails the
// build on Linux too.
#ifndef OMNISUM_TESTS_UNIT_UNSIGNED_AT_FDCWD_H_
#define OMNISUM_TESTS_UNIT_UNSIGNED_AT_FDCWD_H_

#include <fcntl.h>

#undef AT_FDCWD
#define AT_FDCWD 0xFFFAFDCD

#endif  // OMNISUM_TESTS_UNIT_UNSIGNED_AT_FDCWD_H_
