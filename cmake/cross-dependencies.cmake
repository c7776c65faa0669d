# For the Windows cross build: the dependencies that Debian ships only for
# Linux, made from what Debian ships in source or header form (libspng and
# libdeflate from their Debian source packages, below).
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

# libspng: Debian's source of the version the Linux build uses, built with
# MinGW's zlib from libz-mingw-w64-dev.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
hueloft_debian_source(libspng 0.7.3-3 spng_source)
set(spng_dir ${spng_source}/spng)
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

# libdeflate, which writes our PNGs: Debian's source of the version the Linux
# build uses, built as its own Makefile builds the static library.
hueloft_debian_source(libdeflate 1.14-1 deflate_source)
file(GLOB deflate_sources ${deflate_source}/lib/*.c)
add_library(hueloft_deflate STATIC ${deflate_sources} ${deflate_source}/lib/x86/cpu_features.c)
target_compile_definitions(hueloft_deflate PRIVATE _ANSI_SOURCE)
# Its own code, built with its own warnings, not ours.
target_compile_options(hueloft_deflate PRIVATE -w)
target_include_directories(hueloft_deflate SYSTEM PUBLIC ${deflate_source})
set_target_properties(hueloft_deflate PROPERTIES C_STANDARD 99)
add_library(PkgConfig::DEFLATE INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::DEFLATE PROPERTIES INTERFACE_LINK_LIBRARIES hueloft_deflate)

# The tests are listed when CTest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
