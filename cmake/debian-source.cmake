# hueloft_debian_source(<package> <version> <out-var>): the Debian source
# package <package>=<version>, unpacked (with Debian's patches) in a cache
# folder outside the build by debian-source.sh; <out-var> names its tree.
# Each package is also listed in the global property HUELOFT_DEBIAN_SOURCES
# (<package>=<tree>), so that the Windows zip carries its copyright file.
# Pin versions of the main suite: a version only a security suite holds may
# not be served as source.
function(hueloft_debian_source package version out_var)
  execute_process(
    COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian-source.sh ${package} ${version}
    OUTPUT_VARIABLE tree ERROR_VARIABLE log RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${tree}")
    message(FATAL_ERROR "Could not get Debian's source of ${package} ${version}:\n${log}")
  endif()
  message(STATUS "Debian source ${package} ${version}: ${tree}")
  set_property(GLOBAL APPEND PROPERTY HUELOFT_DEBIAN_SOURCES "${package}=${tree}")
  set(${out_var} ${tree} PARENT_SCOPE)
endfunction()
