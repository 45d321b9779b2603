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
