# Cross build for arm64 (Debian's name) with Debian's g++-aarch64-linux-gnu; run
# through qemu-aarch64-static. .ci/platform/cross.sh arm64 prepares and uses it.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(OMNISUM_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
