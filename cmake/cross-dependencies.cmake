# For the Windows cross build: the dependencies that Debian ships only for
# Linux, made from what Debian ships in source or header form.
#  - GoogleTest from the sources in libgtest-dev (/usr/src/googletest).
#  - CLI11 and toml++ (header-only) from their Debian headers, reached through
#    a folder that holds just them, so no other Linux header gets in.

set(HUELOFT_HOST_INCLUDE /usr/include CACHE PATH "Where the Linux system's header-only libraries are")
set(shim ${CMAKE_BINARY_DIR}/cross-headers)
file(MAKE_DIRECTORY ${shim})
foreach(dir CLI toml++)
  if(NOT EXISTS ${shim}/${dir})
    file(CREATE_LINK ${HUELOFT_HOST_INCLUDE}/${dir} ${shim}/${dir} SYMBOLIC)
  endif()
endforeach()
set(CLI11_INCLUDE_DIR ${shim} CACHE PATH "CLI11 headers" FORCE)

add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${shim}
  INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)
set(tomlplusplus_FOUND TRUE)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own build names its targets GTest::gtest and GTest::gtest_main.
set(GTest_FOUND TRUE)

# libspng: Debian's source of the same version Linux builds use (the file
# the signed .dsc names, checked against its SHA-256), built with MinGW's
# zlib from libz-mingw-w64-dev.
set(spng_version 0.7.3)
set(spng_archive ${CMAKE_BINARY_DIR}/_deps/libspng_${spng_version}.orig.tar.gz)
if(NOT EXISTS ${spng_archive})
  file(DOWNLOAD http://deb.debian.org/debian/pool/main/libs/libspng/libspng_${spng_version}.orig.tar.gz
    ${spng_archive}
    EXPECTED_HASH SHA256=a50cadbe808ffda1a7fab17d145f52a23b163f34b3eb3696c7ecb5a52340fc1d
    TLS_VERIFY ON STATUS spng_status)
  list(GET spng_status 0 spng_code)
  if(NOT spng_code EQUAL 0)
    file(REMOVE ${spng_archive})
    message(FATAL_ERROR "Could not fetch libspng's Debian source: ${spng_status}")
  endif()
endif()
file(ARCHIVE_EXTRACT INPUT ${spng_archive} DESTINATION ${CMAKE_BINARY_DIR}/_deps PATTERNS libspng-${spng_version}/spng)
set(spng_dir ${CMAKE_BINARY_DIR}/_deps/libspng-${spng_version}/spng)
enable_language(C)
find_package(ZLIB REQUIRED)
add_library(hueloft_spng STATIC ${spng_dir}/spng.c)
target_compile_definitions(hueloft_spng PUBLIC SPNG_STATIC)
target_include_directories(hueloft_spng SYSTEM PUBLIC ${spng_dir})
target_link_libraries(hueloft_spng PUBLIC ZLIB::ZLIB)
set_target_properties(hueloft_spng PROPERTIES C_STANDARD 99)
# The name the Linux build's pkg-config gives it.
add_library(PkgConfig::SPNG INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::SPNG PROPERTIES INTERFACE_LINK_LIBRARIES hueloft_spng)

# The tests are listed when CTest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
