# For the Windows cross build: the dependencies that Debian ships only for
# Linux, made from what Debian ships in source or header form (libspng,
# libdeflate, libzstd, liblzma and libFLAC, from their Debian source packages,
# below).
#  - GoogleTest from the sources in libgtest-dev (/usr/src/googletest).
#  - CLI11 and toml++ (header-only) from their Debian headers, reached through
#    a folder that holds just them, so no other Linux header gets in.

# The console programs and the tests carry their C and C++ runtimes, so each
# runs as a single file. Programs marked HUELOFT_SHARED_RUNTIME (those with the
# window) use MinGW's runtime DLLs instead, the ones Qt's DLLs are built with,
# so that one C++ runtime serves the whole process.
add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:HUELOFT_SHARED_RUNTIME>>>:-static>")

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
# zlib's static library, by a name of its own: the import library that
# find_package(ZLIB) picks would make the programs load a zlib1.dll that
# Windows does not have (Wine has one of its own, which hides the need).
find_library(HUELOFT_ZLIB_STATIC libz.a REQUIRED)
find_path(HUELOFT_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  IMPORTED_LOCATION ${HUELOFT_ZLIB_STATIC} INTERFACE_INCLUDE_DIRECTORIES ${HUELOFT_ZLIB_INCLUDE})
add_library(hueloft_spng STATIC ${spng_dir}/spng.c)
target_compile_definitions(hueloft_spng PUBLIC SPNG_STATIC)
target_include_directories(hueloft_spng SYSTEM PUBLIC ${spng_dir})
target_link_libraries(hueloft_spng PUBLIC ZLIB::ZLIB)
set_target_properties(hueloft_spng PROPERTIES C_STANDARD 99)
# The name the Linux build's pkg-config gives it.
add_library(PkgConfig::SPNG INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::SPNG PROPERTIES INTERFACE_LINK_LIBRARIES hueloft_spng)

# libzstd and liblzma, for savestates: Debian's sources of the versions the
# Linux build uses (libzstd-dev, liblzma-dev), built as static libraries.
# zstd's own C sources, without its assembly and without threads.
hueloft_debian_source(libzstd 1.5.4+dfsg2-5 zstd_source)
file(GLOB zstd_sources ${zstd_source}/lib/common/*.c ${zstd_source}/lib/compress/*.c
     ${zstd_source}/lib/decompress/*.c)
add_library(hueloft_zstd STATIC ${zstd_sources})
target_compile_definitions(hueloft_zstd PRIVATE ZSTD_DISABLE_ASM XXH_NAMESPACE=ZSTD_)
target_compile_options(hueloft_zstd PRIVATE -w)  # their sources, not ours to warn about
target_include_directories(hueloft_zstd SYSTEM PUBLIC ${zstd_source}/lib)
set_target_properties(hueloft_zstd PROPERTIES C_STANDARD 99)
add_library(PkgConfig::ZSTD INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::ZSTD PROPERTIES INTERFACE_LINK_LIBRARIES hueloft_zstd)
# xz's own CMake build of liblzma (static: it marks its users LZMA_API_STATIC);
# only the library is built, none of its programs or tests.
hueloft_debian_source(xz-utils 5.4.1-1+deb12u1 xz_source)
set(BUILD_TESTING OFF)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${xz_source} ${CMAKE_BINARY_DIR}/_deps/xz EXCLUDE_FROM_ALL)
unset(BUILD_TESTING)
unset(BUILD_SHARED_LIBS)
target_compile_options(liblzma PRIVATE -w)
# Its build reaches its headers privately; its users find them here.
add_library(PkgConfig::LZMA INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::LZMA PROPERTIES INTERFACE_LINK_LIBRARIES liblzma
                      INTERFACE_INCLUDE_DIRECTORIES ${xz_source}/src/liblzma/api)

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

# libFLAC, for CHD hunks chdman packs with FLAC: Debian's source of the
# version the Linux build uses, by its own CMake build, the static library
# alone (no Ogg, programs, C++ library, docs or tests). Its options are read
# from the variables below, not from its cache defaults.
hueloft_debian_source(flac 1.4.2+ds-2 flac_source)
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
foreach(option BUILD_CXXLIBS BUILD_PROGRAMS BUILD_EXAMPLES BUILD_TESTING BUILD_DOCS WITH_OGG
               INSTALL_MANPAGES INSTALL_PKGCONFIG_MODULES INSTALL_CMAKE_CONFIG_MODULE BUILD_SHARED_LIBS
               WITH_FORTIFY_SOURCE WITH_STACK_PROTECTOR)
  set(${option} OFF)
endforeach()
add_subdirectory(${flac_source} ${CMAKE_BINARY_DIR}/_deps/flac EXCLUDE_FROM_ALL)
foreach(option BUILD_CXXLIBS BUILD_PROGRAMS BUILD_EXAMPLES BUILD_TESTING BUILD_DOCS WITH_OGG
               INSTALL_MANPAGES INSTALL_PKGCONFIG_MODULES INSTALL_CMAKE_CONFIG_MODULE BUILD_SHARED_LIBS
               WITH_FORTIFY_SOURCE WITH_STACK_PROTECTOR)
  unset(${option})
endforeach()
unset(CMAKE_POLICY_DEFAULT_CMP0077)
target_compile_options(FLAC PRIVATE -w)
add_library(PkgConfig::FLAC INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::FLAC PROPERTIES INTERFACE_LINK_LIBRARIES FLAC::FLAC)

# The tests are listed when CTest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
