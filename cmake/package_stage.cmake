# Run by cpack on the staged files before each archive is made
# (CPACK_PRE_BUILD_SCRIPTS). The archives hold what the files are, not how
# this build made them: no compiler version strings, and folder permissions
# that do not depend on the packager's umask.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  elseif(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  elseif(path MATCHES "/bin/[^/]+$" AND CPACK_STRIP_FILES)
    # .comment names the compilers of every object linked in; strip leaves it.
    # bin holds a shell script too, which has no sections.
    file(READ "${path}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    execute_process(COMMAND "${CPACK_OMNISUM_STRIP}" --remove-section=.comment "${path}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "omnisum: cannot strip ${path}")
    endif()
  endif()
endforeach()
