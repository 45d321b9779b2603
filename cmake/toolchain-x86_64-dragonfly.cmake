# Cross build for DragonFly BSD on x86-64 with clang and lld, against a copy
# of a DragonFly system's headers and libraries in a folder of the user's
# (its /usr/include, /usr/lib, /lib; libc++ and a static OpenSSL 3 from
# packages, under /usr/local or beside the system's):
#   cmake --preset program -B build/dragonfly \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-dragonfly.cmake -DCMAKE_SYSROOT=/path/to/root
# The target's programs cannot run here: the run check of the linked SHA-3
# tables answers no, and the tests could not run, so the preset is the one
# that builds none.
if(NOT CMAKE_SYSROOT)
  message(FATAL_ERROR "The DragonFly build needs -DCMAKE_SYSROOT=<a copy of the system's files>")
endif()
set(CMAKE_SYSTEM_NAME DragonFly)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-dragonfly)
# The system's own C++ library is GCC 8's, older than C++20: LLVM's is used.
# clang finds its headers in the sysroot's usr/include/c++/v1, but looks for
# the start files and GCC's support library in this machine's /usr/lib and
# /usr/lib/gcc80, so the link is given the sysroot's.
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -stdlib=libc++")
foreach(folder usr/lib usr/lib/gcc80)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -B${CMAKE_SYSROOT}/${folder}")
endforeach()
foreach(folder usr/lib usr/lib/gcc80 lib usr/local/lib)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${CMAKE_SYSROOT}/${folder}")
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
