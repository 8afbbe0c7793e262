# Compiler settings shared by every target of our own.
# The instrumentation flags, also handed to third-party code built from source for fuzzing.
set(FLYCAR_INSTRUMENT_COMPILE_FLAGS)
set(FLYCAR_INSTRUMENT_LINK_FLAGS)
if(FLYCAR_SANITIZE)
  list(APPEND FLYCAR_INSTRUMENT_COMPILE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined)
  list(APPEND FLYCAR_INSTRUMENT_LINK_FLAGS -fsanitize=address,undefined)
endif()
if(FLYCAR_FUZZ)
  # Coverage for libFuzzer in every object; the fuzz targets link its driver.
  list(APPEND FLYCAR_INSTRUMENT_COMPILE_FLAGS -fsanitize=fuzzer-no-link)
endif()
add_compile_options(${FLYCAR_INSTRUMENT_COMPILE_FLAGS})
add_link_options(${FLYCAR_INSTRUMENT_LINK_FLAGS})

# Warnings (as errors in CI) for our own targets only; third-party headers are system includes.
function(flycar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(FLYCAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12's optimiser reports overlaps that cannot happen (-Wrestrict) inside std::string's
  # operator+ chains at -O3 (GCC bug 105329); it is off there rather than work round it each time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# Gathers the sources of one folder (not its subfolders) into a list.
function(flycar_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
