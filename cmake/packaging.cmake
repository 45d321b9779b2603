# Packages: `cpack -G DEB` and `cpack -G TGZ` in a configured build folder, or
# `cmake --workflow --preset package`. A package holds /usr/bin/omnisum and
# /usr/bin/omnisum-shard, their manual pages (compressed), the copyright file,
# the changelog and the empty folder /usr/libexec/omnisum; its maintainer scripts make the nine names there with
# `omnisum -install` and remove them, so that the archive holds one copy of
# the executable and dpkg sees no file of another package's.
set(OMNISUM_MAN_GZ)
foreach(page omnisum omnisum-shard)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${page}.1 > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}.1 VERBATIM)
  list(APPEND OMNISUM_MAN_GZ ${gz})
endforeach()
add_custom_target(manual_page_gz ALL DEPENDS ${OMNISUM_MAN_GZ})
install(FILES ${OMNISUM_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT package
        EXCLUDE_FROM_ALL)
install(FILES docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT package EXCLUDE_FROM_ALL)
# The package's own history, which Debian wants beside the copyright file.
set(OMNISUM_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${OMNISUM_CHANGELOG_GZ}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${OMNISUM_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(changelog_gz ALL DEPENDS ${OMNISUM_CHANGELOG_GZ})
install(FILES ${OMNISUM_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT package
        EXCLUDE_FROM_ALL)
# The version the changelog and the manual pages name is this one.
file(STRINGS cmake/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^omnisum \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "omnisum: cmake/debian/changelog (${changelog_head}) must name version "
                      "${PROJECT_VERSION}")
endif()
foreach(page omnisum omnisum-shard)
  file(STRINGS docs/${page}.1 manual_os REGEX "^\\.(ds doc-volume-ds-1|Os) ")
  if(NOT manual_os STREQUAL
     ".ds doc-volume-ds-1 omnisum ${PROJECT_VERSION} General Commands Manual;.Os omnisum ${PROJECT_VERSION}")
    message(FATAL_ERROR "omnisum: docs/${page}.1 (${manual_os}) must name version ${PROJECT_VERSION}")
  endif()
endforeach()
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/omnisum COMPONENT package
        EXCLUDE_FROM_ALL)

string(REPLACE ";" " " OMNISUM_COMMAND_NAMES_SPACED "${OMNISUM_COMMAND_NAMES}")
foreach(script postinst prerm)
  configure_file(cmake/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_PACKAGE_NAME omnisum)
set(CPACK_PACKAGE_VENDOR "The omnisum developers")
set(CPACK_PACKAGE_CONTACT "The omnisum developers <maintainers@omnisum.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one executable serving as nine message-digest commands")
set(CPACK_PACKAGE_DESCRIPTION
    "omnisum computes MD5, SHA-1, SHA-2 and SHA-3 digests of files or of standard
input, choosing the algorithm by the name it is started under. The nine
command names (md5sum, sha256sum, sha3sum256, ...) are hard links in
/usr/libexec/omnisum, which a user puts on PATH on purpose; the system's own
commands are left alone.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};omnisum;program;/" "${CMAKE_BINARY_DIR};omnisum;package;/")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A static executable depends on no shared library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ${OMNISUM_SHARED_CRYPTO})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_run.cmake)
set(CPACK_OMNISUM_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_OMNISUM_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_archive.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst
                                       ${CMAKE_BINARY_DIR}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
