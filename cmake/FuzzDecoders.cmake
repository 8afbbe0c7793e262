# The fuzz build compiles the picture decoders (libspng, and libjpeg-turbo's TurboJPEG API) from
# Debian's sources of the installed versions, with the sanitizers and libFuzzer's coverage, so the
# picture target sees inside them and not only our wrapper. They stand in for the system
# libraries under the same target names, PkgConfig::SPNG and PkgConfig::TURBOJPEG. zlib, under
# libspng, stays the system library.
include(ExternalProject)
find_package(ZLIB REQUIRED)

set(FLYCAR_DECODER_SOURCES ${CMAKE_BINARY_DIR}/decoder-sources)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz-decoder-sources ${FLYCAR_DECODER_SOURCES}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "The fuzz build needs the decoders' Debian sources (scripts/fuzz-decoder-sources)")
endif()

# libspng is one C file.
set(spng_dir ${FLYCAR_DECODER_SOURCES}/libspng/spng)
add_library(flycar_fuzz_spng STATIC ${spng_dir}/spng.c)
target_compile_definitions(flycar_fuzz_spng PUBLIC SPNG_STATIC)
target_include_directories(flycar_fuzz_spng SYSTEM PUBLIC ${spng_dir})
target_link_libraries(flycar_fuzz_spng PUBLIC ZLIB::ZLIB m)
add_library(PkgConfig::SPNG ALIAS flycar_fuzz_spng)

# libjpeg-turbo by its own CMake build, the static TurboJPEG library alone. Without its SIMD
# (assembly that the sanitizers cannot see) the C code paths do the decoding.
set(jpeg_src ${FLYCAR_DECODER_SOURCES}/libjpeg-turbo)
set(jpeg_build ${CMAKE_BINARY_DIR}/decoder-builds/libjpeg-turbo)
list(JOIN FLYCAR_INSTRUMENT_COMPILE_FLAGS " " jpeg_cflags)
list(JOIN FLYCAR_INSTRUMENT_LINK_FLAGS " " jpeg_ldflags)
ExternalProject_Add(flycar_fuzz_libjpeg_turbo
  SOURCE_DIR ${jpeg_src}
  BINARY_DIR ${jpeg_build}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=${CMAKE_C_FLAGS_RELWITHDEBINFO}" "-DCMAKE_C_FLAGS=${jpeg_cflags}"
             "-DCMAKE_EXE_LINKER_FLAGS=${jpeg_ldflags}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
             -DWITH_TURBOJPEG=ON -DWITH_SIMD=OFF -DWITH_JAVA=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${jpeg_build} --target turbojpeg-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${jpeg_build}/libturbojpeg.a)
add_library(PkgConfig::TURBOJPEG STATIC IMPORTED)
set_target_properties(PkgConfig::TURBOJPEG PROPERTIES IMPORTED_LOCATION ${jpeg_build}/libturbojpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${jpeg_src})
add_dependencies(PkgConfig::TURBOJPEG flycar_fuzz_libjpeg_turbo)
