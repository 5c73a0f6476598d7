# Run by CPack before it packs (CPACK_PRE_BUILD_SCRIPTS): every file and folder it is about to
# pack gets SOURCE_DATE_EPOCH as its time. rpmbuild only lowers later times to it, so a file
# that came out of a checkout older than the commit would keep the checkout's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec
                        touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                RESULT_VARIABLE touched)
if(NOT touched EQUAL 0)
  message(FATAL_ERROR "Could not date the files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
