if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
  return()
endif()

# The Debian package and the RPM: `cpack -G DEB` and `cpack -G RPM` in a build folder
# (scripts/package does both for a fresh Release build). The binary is stripped, the man page and
# the changelog are compressed, and the library dependencies are computed by dpkg-shlibdeps and
# by rpmbuild. With SOURCE_DATE_EPOCH set (scripts/package sets it from the last commit) every
# file time, gzip header and build time in either package is that time.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# A non-native package's changelog goes by this name; -n keeps the name and time out of the header.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.Debian.gz
                   COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
                           > changelog.Debian.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
add_custom_target(fontmend_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB RPM)
set(CPACK_PACKAGE_NAME fontmend)
set(CPACK_PACKAGE_VENDOR "The FONTMEND developers")
set(CPACK_PACKAGE_CONTACT "The FONTMEND developers <fontmend@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# One string, not a list of lines: set() would join those with ";", which CPack writes out.
# Each line becomes " line" in the control file, and lintian wants those within 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "FONTMEND repairs one old DOS program's file, WFNBOSS.EXE, in place, on an\n"
       "80x25 text screen in a terminal. It checks two signature texts in the file,\n"
       "patches a copy, keeps the unpatched file as $FNBOSS.EXE and installs the\n"
       "patched copy.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# The folders the system's own packages own: the package owns its files and its doc folder alone.
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
# The same bytes from every build of one commit: no host name, SOURCE_DATE_EPOCH as the build
# time and as the latest file time, and none of the build-id links that would name the build.
string(CONCAT CPACK_RPM_SPEC_MORE_DEFINE
       "%define _buildhost reproducible\n"
       "%define use_source_date_epoch_as_buildtime 1\n"
       "%define clamp_mtime_to_source_date_epoch 1\n"
       "%define _build_id_links none")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/file_times.cmake)
include(CPack)
