# Makes the Windows zip anew from the build and unpacks it into a clean
# folder, for the tests to run the programs as a user gets them.
# cmake -DCPACK=... -DBUILD=... -DZIP=... -DUNPACK_TO=... -P unpack_zip.cmake
foreach(variable CPACK BUILD ZIP UNPACK_TO)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "unpack_zip.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CPACK} -G ZIP --config ${BUILD}/CPackConfig.cmake
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed OR NOT EXISTS ${ZIP})
  message(FATAL_ERROR "cpack made no ${ZIP}:\n${log}")
endif()
file(REMOVE_RECURSE ${UNPACK_TO})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${UNPACK_TO})
file(SIZE ${ZIP} bytes)
math(EXPR megabytes "(${bytes} + 524288) / 1048576")
message(STATUS "${ZIP}: ${megabytes} MB, unpacked in ${UNPACK_TO}")
