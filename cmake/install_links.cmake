# The install step of the nine command names: hard links to the installed
# executable in a directory of their own. Included twice by cmake_install.cmake,
# with OMNISUM_LINKS_STAGE "check" before the executable is installed and
# "link" after it, and with these set by the project:
#   OMNISUM_BINDIR, OMNISUM_LINKS_DIR   relative to the prefix, or absolute
#   OMNISUM_COMMAND_NAMES               the nine names
#
# An entry under one of the names is replaced only when it is a hard link of
# the omnisum that the prefix held before this install, or a name that an
# earlier install made of an omnisum since replaced (a regular file of
# several links that carries the installer's text), so a reinstall moves
# every name to the new executable. Anything else stops the install before
# anything is changed.

# Yields the directory as installed to (DESTDIR first) and as the installed
# system will see it, which is what the install manifest records.
function(omnisum_install_path dir out out_installed)
  if(IS_ABSOLUTE "${dir}")
    set(path "${dir}")
  else()
    set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  set(${out} "$ENV{DESTDIR}${path}" PARENT_SCOPE)
  set(${out_installed} "${path}" PARENT_SCOPE)
endfunction()

# Yields "device:inode:type:links" of the entry at `path` itself (a symbolic link is
# not followed), or the empty text where there is none.
function(omnisum_identity path out)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    return()
  endif()
  execute_process(COMMAND stat -c "%d:%i:%F:%h" "${path}" OUTPUT_VARIABLE id RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0)  # The BSDs' stat.
    execute_process(COMMAND stat -f "%d:%i:%HT:%l" "${path}" OUTPUT_VARIABLE id
                    RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "omnisum: cannot examine ${path}")
  endif()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

omnisum_install_path("${OMNISUM_BINDIR}" bindir installed_bindir)
omnisum_install_path("${OMNISUM_LINKS_DIR}" linksdir installed_linksdir)
set(executable "${bindir}/omnisum")

if(OMNISUM_LINKS_STAGE STREQUAL "check")
  omnisum_identity("${executable}" previous)
  string(REGEX REPLACE ":[^:]*$" "" previous "${previous}")
  foreach(name IN LISTS OMNISUM_COMMAND_NAMES)
    set(entry "${linksdir}/${name}")
    omnisum_identity("${entry}" id)
    if(id STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE ":[^:]*$" "" file_id "${id}")
    if(NOT previous STREQUAL "" AND file_id STREQUAL previous)
      continue()
    endif()
    if(id MATCHES ":[Rr]egular( empty)? [Ff]ile:([0-9]+)$" AND CMAKE_MATCH_2 GREATER 1)
      file(STRINGS "${entry}" marker REGEX "<<===>>" LIMIT_COUNT 1)
      if(marker)
        continue()
      endif()
    endif()
    message(FATAL_ERROR
      "omnisum: ${linksdir}/${name} already exists and is not a name of the omnisum "
      "installed in this prefix; nothing was installed. Remove it, or install the nine names "
      "in another directory with -DOMNISUM_LINKS_DIR=<dir> (relative to the prefix or "
      "absolute; the default is ${CMAKE_INSTALL_LIBEXECDIR}/omnisum).")
  endforeach()
else()
  file(MAKE_DIRECTORY "${linksdir}")
  omnisum_identity("${executable}" target)
  string(REGEX REPLACE ":[^:]*$" "" target "${target}")
  foreach(name IN LISTS OMNISUM_COMMAND_NAMES)
    set(entry "${linksdir}/${name}")
    set(staged "${linksdir}/.${name}.omnisum-new")
    # Also a stage that an interrupted install left behind.
    file(REMOVE "${staged}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed_linksdir}/${name}")
    omnisum_identity("${entry}" id)
    string(REGEX REPLACE ":[^:]*$" "" id "${id}")
    if(id STREQUAL target)
      # rename() of a link onto another link of the same file does nothing
      # and would leave the stage.
      message(STATUS "Up-to-date: ${entry}")
      continue()
    endif()
    # Linked beside, then renamed over the name: an old name is replaced in
    # one step, never missing.
    file(CREATE_LINK "${executable}" "${staged}" RESULT status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "omnisum: cannot link ${entry} to ${executable}: ${status} "
                          "(the names must be on the executable's file system)")
    endif()
    file(RENAME "${staged}" "${entry}")
    message(STATUS "Linking: ${entry}")
  endforeach()
endif()
