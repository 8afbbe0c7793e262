/*
 * Finds a compiled-in ad file by exact name, scanning the list in order.
 */
#include "plugins/ads/EmbeddedAdContent.h"

namespace flycar {

const EmbeddedFile* FindEmbeddedAdFile(std::string_view name) {
  for (const EmbeddedFile& f : EmbeddedAdFiles())
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace flycar
