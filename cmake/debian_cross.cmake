# The body of the toolchain files cmake/toolchain-<processor>.cmake, which set
# CMAKE_SYSTEM_PROCESSOR and OMNISUM_DEBIAN_ARCH first: Debian's cross
# compiler for the processor (g++-<processor>-linux-gnu), the target's
# libraries from Debian packages unpacked into a folder (.ci/platform/cross.sh
# makes it: OMNISUM_SYSROOT, by default under /var/cache/omnisum-ci), and
# qemu-user to run the target's programs: the configure-time checks and the
# tests.
set(CMAKE_SYSTEM_NAME Linux)
set(triple ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

if(NOT OMNISUM_SYSROOT)
  if(DEFINED ENV{OMNISUM_SYSROOT})
    set(OMNISUM_SYSROOT $ENV{OMNISUM_SYSROOT})
  else()
    set(OMNISUM_SYSROOT /var/cache/omnisum-ci/cross-${OMNISUM_DEBIAN_ARCH}/root)
  endif()
endif()
set(OMNISUM_SYSROOT ${OMNISUM_SYSROOT} CACHE PATH "The target's unpacked Debian packages")
# The cross compiler's own C and C++ libraries live in /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH ${OMNISUM_SYSROOT} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian keeps each architecture's configuration headers (opensslconf.h, for
# one) in a folder of its own.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${OMNISUM_SYSROOT}/usr/include/${triple}")

# The shared libraries the tests link (ICU's, which needs its data library)
# are found in the unpacked packages.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR}-static -L /usr/${triple}
    -E LD_LIBRARY_PATH=${OMNISUM_SYSROOT}/usr/lib/${triple})
