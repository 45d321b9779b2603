# Run by cpack on the archives it made (CPACK_POST_BUILD_SCRIPTS), so that
# they depend on nothing but the staged files and SOURCE_DATE_EPOCH:
# - the .deb's ar headers carry the modes of CPack's temporary files, which
#   follow the packager's umask; they get the 100644 that dpkg-deb writes;
# - the tar.gz is written again with its entries sorted by name, since CPack
#   adds them in the order the staging folder's file system lists them, and
#   with the modes of the staged files, not of the folder the archive's
#   unpacking makes.

# Sets the mode field of every member header of the ar archive `deb`.
function(omnisum_fix_ar_modes deb)
  file(SIZE "${deb}" size)
  set(mode_file "${deb}.mode")
  file(WRITE "${mode_file}" "100644  ")
  set(offset 8)  # after "!<arch>\n"
  while(offset LESS size)
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND dd "of=${deb}" bs=1 seek=${mode_offset} conv=notrunc status=none
                    INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endfunction()

find_program(omnisum_tar tar)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.deb$")
    omnisum_fix_ar_modes("${archive}")
    continue()
  elseif(NOT archive MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  execute_process(COMMAND "${omnisum_tar}" --version OUTPUT_VARIABLE version ERROR_QUIET)
  if(NOT version MATCHES "GNU tar")
    message(STATUS "omnisum: no GNU tar, ${archive} keeps CPack's order of entries")
    return()
  endif()
  set(unpacked "${archive}.unpacked")
  file(REMOVE_RECURSE "${unpacked}")
  file(MAKE_DIRECTORY "${unpacked}")
  execute_process(COMMAND "${omnisum_tar}" -xzpf "${archive}" -C "${unpacked}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB top RELATIVE "${unpacked}" "${unpacked}/*")
  execute_process(
    COMMAND "${omnisum_tar}" --sort=name --format=gnu --owner=root:0 --group=root:0
            --mode=u+rwX,go=rX
            --mtime=@$ENV{SOURCE_DATE_EPOCH} -C "${unpacked}" -cf - ${top}
    COMMAND gzip -9n
    OUTPUT_FILE "${archive}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${unpacked}")
endforeach()
