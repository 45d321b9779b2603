# Makes the nine command names beside the installed executable, as hard links
# to it. The names come from the program itself: its -install step links them
# into a fresh folder on the same file system, and each is then renamed over
# whatever stood under that name before, so a reinstall leaves every name on
# the new executable.
set(bindir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${OMNISUM_BINDIR}")
set(program "${bindir}/omnisum")
string(RANDOM LENGTH 12 suffix)
set(staging "${bindir}/.omnisum-links-${suffix}")
file(MAKE_DIRECTORY "${staging}")
execute_process(COMMAND "${program}" -install "${staging}" OUTPUT_QUIET RESULT_VARIABLE status)
file(GLOB names RELATIVE "${staging}" "${staging}/*")
list(LENGTH names count)
if(NOT status EQUAL 0 OR count EQUAL 0)
  file(REMOVE_RECURSE "${staging}")
  message(FATAL_ERROR "omnisum -install made no links in ${staging}")
endif()
foreach(name IN LISTS names)
  file(RENAME "${staging}/${name}" "${bindir}/${name}")
  message(STATUS "Linked: ${bindir}/${name}")
endforeach()
file(REMOVE_RECURSE "${staging}")
