# The Windows ZIP: `cpack -G ZIP` in a Windows build folder makes fontmend-VERSION-win64.zip
# with fontmend.exe (stripped), README.txt and LICENSE.txt (CR LF line ends) in one folder.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME fontmend)
set(CPACK_PACKAGE_VENDOR "The FONTMEND developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
