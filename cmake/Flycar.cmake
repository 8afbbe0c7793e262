# Compiler settings shared by every target of our own.
if(FLYCAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(FLYCAR_FUZZ)
  # Coverage for libFuzzer in every object; the fuzz targets link its driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings (as errors in CI) for our own targets only; third-party headers are system includes.
function(flycar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(FLYCAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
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
