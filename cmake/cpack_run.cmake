# Read by cpack before each generator runs (CPACK_PROJECT_CONFIG_FILE), with
# the CPACK_* settings of packaging.cmake in scope.

# A Debian package of a dynamic executable is made only when its dependencies
# can be computed: without dpkg-shlibdeps CPack would write a package that
# depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  foreach(tool file dpkg-shlibdeps)
    find_program(omnisum_tool_${tool} ${tool})
    if(NOT omnisum_tool_${tool})
      message(FATAL_ERROR
        "omnisum: cannot compute the package's dependencies: ${tool} is missing "
        "(apt-get install file dpkg-dev); no package was made.")
    endif()
  endforeach()
endif()

# Every time in the archives is the last commit's, or SOURCE_DATE_EPOCH's
# when it is set, so that a build of one commit gives the same bytes
# anywhere, at any time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_OMNISUM_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    # Not a git checkout (an unpacked source archive): its top file's time.
    file(TIMESTAMP "${CPACK_OMNISUM_SOURCE_DIR}/CMakeLists.txt" epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
