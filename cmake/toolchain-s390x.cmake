# Cross build for s390x (Debian's name) with Debian's g++-s390x-linux-gnu; run
# through qemu-s390x-static. .ci/platform/cross.sh s390x prepares and uses it.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(OMNISUM_DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
