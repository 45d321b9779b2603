# Ninja runs two jobs more than the machine has cores unless told otherwise,
# and on a small machine the extra compiles swap. A build preset cannot count
# cores, so the configure does: compiles and links under Ninja share a pool
# of as many jobs as there are logical cores. OMNISUM_BUILD_JOBS=0 leaves the
# count to Ninja's -j; a CMAKE_JOB_POOL_COMPILE of one's own wins.
cmake_host_system_information(RESULT omnisum_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(OMNISUM_BUILD_JOBS ${omnisum_cores} CACHE STRING
    "Compile and link jobs at once under Ninja; 0 leaves it to -j")
if(CMAKE_GENERATOR MATCHES "Ninja" AND OMNISUM_BUILD_JOBS GREATER 0
   AND NOT DEFINED CMAKE_JOB_POOL_COMPILE AND NOT DEFINED CMAKE_JOB_POOL_LINK)
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS omnisum_jobs=${OMNISUM_BUILD_JOBS})
  set(CMAKE_JOB_POOL_COMPILE omnisum_jobs)
  set(CMAKE_JOB_POOL_LINK omnisum_jobs)
endif()
