# cmake -DINPUT_DIR=DIR -DOUTPUT=FILE.cpp -DNAME=Symbol -P EmbedFiles.cmake
# Writes a C++ source holding every file of DIR (not its subfolders) as bytes, for
# flycar::EmbeddedFile tables (see plugins/ads/EmbeddedAdContent.h).
file(GLOB files RELATIVE "${INPUT_DIR}" "${INPUT_DIR}/*")
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  if(IS_DIRECTORY "${INPUT_DIR}/${name}" OR name MATCHES "\\.py$")
    continue()
  endif()
  file(READ "${INPUT_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "static const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(kFile${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT_DIR} by cmake/EmbedFiles.cmake; do not edit.
#include <span>
#include <string_view>

#include \"plugins/ads/EmbeddedAdContent.h\"

namespace flycar {
namespace {
${arrays}
const EmbeddedFile kFiles[] = {
${entries}    {\"\", std::string_view()},
};
}  // namespace

std::span<const EmbeddedFile> ${NAME}() { return std::span<const EmbeddedFile>(kFiles, ${index}); }

}  // namespace flycar
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
