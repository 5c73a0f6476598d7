if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
  return()
endif()

# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it for a fresh
# Release build). The binary is stripped, the man page and the changelog are compressed, and the
# library dependencies are computed by dpkg-shlibdeps. With SOURCE_DATE_EPOCH set (scripts/package
# sets it from the last commit) CPack gives every file and gzip header in the .deb that time.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# A non-native package's changelog goes by this name; -n keeps the name and time out of the header.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.Debian.gz
                   COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
                           > changelog.Debian.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
add_custom_target(fontmend_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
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
include(CPack)
