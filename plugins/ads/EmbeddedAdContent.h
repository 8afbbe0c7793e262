#pragma once
#include <span>
#include <string_view>

namespace flycar {

// A file of content/ads compiled into the game: the house creatives work offline.
struct EmbeddedFile {
  std::string_view name;   // file name, e.g. "inventory.json"
  std::string_view bytes;  // its contents
};

// Every file of content/ads, by name.
std::span<const EmbeddedFile> EmbeddedAdFiles();
// The file of that name, or null.
const EmbeddedFile* FindEmbeddedAdFile(std::string_view name);

}  // namespace flycar
