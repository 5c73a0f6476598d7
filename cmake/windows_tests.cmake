# The Windows build's tests: GoogleTest built from Debian's sources with the cross compiler,
# every test binary run under Wine in a prefix of the build's own.
set(FONTMEND_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built with the cross compiler (Debian: googletest)")
if(NOT EXISTS ${FONTMEND_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "The Windows tests need GoogleTest's sources in "
                      "${FONTMEND_GOOGLETEST_SOURCE} (apt-get install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${FONTMEND_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(name gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${name})
    add_library(GTest::${name} ALIAS ${name})
  endif()
endforeach()

find_program(FONTMEND_WINE_EXECUTABLE NAMES wine wine64)
if(NOT FONTMEND_WINE_EXECUTABLE)
  message(FATAL_ERROR "The Windows tests run under Wine (apt-get install wine wine64)")
endif()
# A throwaway prefix: made here once (a few seconds), so that no two tests race to make it.
set(FONTMEND_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(wineEnvironment WINEPREFIX=${FONTMEND_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
# On a loaded machine wineboot has been seen to leave a prefix whose kernel32.dll Wine cannot
# load; such a prefix is made again, up to three times, so that no test runs in it.
set(wineKernel ${FONTMEND_WINEPREFIX}/drive_c/windows/system32/kernel32.dll)
foreach(attempt 1 2 3)
  if(EXISTS ${FONTMEND_WINEPREFIX}/system.reg AND EXISTS ${wineKernel})
    break()
  endif()
  message(STATUS "Making the Wine prefix ${FONTMEND_WINEPREFIX} (attempt ${attempt})")
  file(REMOVE_RECURSE ${FONTMEND_WINEPREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wineEnvironment} ${FONTMEND_WINE_EXECUTABLE}
                          wineboot --init
                  OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wineEnvironment} wineserver --wait
                  OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wineEnvironment} ${FONTMEND_WINE_EXECUTABLE}
                          cmd /c exit 0
                  RESULT_VARIABLE wineWorks OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
  if(NOT wineWorks EQUAL 0)
    file(REMOVE ${wineKernel})
  endif()
endforeach()
if(NOT EXISTS ${wineKernel})
  message(FATAL_ERROR "Wine could not make a working prefix in ${FONTMEND_WINEPREFIX}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${wineEnvironment} ${FONTMEND_WINE_EXECUTABLE})
include(GoogleTest)
# Listing the tests starts Wine: once, when CTest starts, not in parallel during the build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
