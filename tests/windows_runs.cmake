# The whole runs of fontmend.exe under Wine in tmux. They are driven by the native build's
# run_e2e_test (a host program, like tmux itself), given the exe in FONTMEND_WINDOWS_EXE: the
# cases of the POSIX runs, one CTest test each, the ones that need a POSIX process skipping.
# The cases are the ones that driver lists itself, so every case it has runs here too.
set(FONTMEND_NATIVE_BUILD "" CACHE PATH
    "A native build folder whose tests/run/run_e2e_test drives fontmend.exe (empty: no runs)")
if(FONTMEND_NATIVE_BUILD STREQUAL "")
  message(STATUS "No FONTMEND_NATIVE_BUILD: the whole runs of fontmend.exe are not registered")
  return()
endif()
# Two helpers of the runs that only Windows has: one that sizes the console window the run
# shares, and a run whose console goes away under it.
add_executable(console_size_windows ${PROJECT_SOURCE_DIR}/tests/run/console_size_windows.cpp)
add_executable(console_gone_windows_child
               ${PROJECT_SOURCE_DIR}/tests/run/console_gone_windows_child.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/faulty_file_host.cpp)
target_link_libraries(console_gone_windows_child PRIVATE driver platform_terminal)
set(runDriver ${FONTMEND_NATIVE_BUILD}/tests/run/run_e2e_test)
if(NOT EXISTS ${runDriver})
  message(FATAL_ERROR "FONTMEND_NATIVE_BUILD has no ${runDriver}: build that folder first")
endif()
# A driver built again may have other cases: the list is taken again then.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${runDriver})
execute_process(COMMAND ${runDriver} --gtest_list_tests --gtest_filter=RunE2e.*
                OUTPUT_VARIABLE runListing RESULT_VARIABLE runListed)
if(NOT runListed EQUAL 0)
  message(FATAL_ERROR "${runDriver} --gtest_list_tests failed (${runListed})")
endif()
# GoogleTest lists a suite as "RunE2e." and its cases below it, indented by two blanks.
string(REGEX MATCHALL "\n  [A-Za-z0-9_]+" runCases "${runListing}")
list(LENGTH runCases runCount)
if(runCount EQUAL 0)
  message(FATAL_ERROR "${runDriver} lists no RunE2e case")
endif()
foreach(runCase IN LISTS runCases)
  string(STRIP "${runCase}" name)
  add_test(NAME WineRunE2e.${name} COMMAND ${runDriver} --gtest_filter=RunE2e.${name})
  set_tests_properties(WineRunE2e.${name} PROPERTIES
    LABELS "e2e;wine" TIMEOUT 180
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ENVIRONMENT "FONTMEND_WINDOWS_EXE=$<TARGET_FILE:fontmend>;FONTMEND_CONSOLE_SIZE=$<TARGET_FILE:console_size_windows>;FONTMEND_CONSOLE_GONE=$<TARGET_FILE:console_gone_windows_child>;FONTMEND_WINE=${FONTMEND_WINE_EXECUTABLE};WINEPREFIX=${FONTMEND_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endforeach()
