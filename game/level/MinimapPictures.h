#pragma once
#include <memory>

#include "engine/render/Texture.h"

namespace flycar {

// The small white pictures of the minimap and the checkpoint marker, tinted when drawn: a disc,
// an arrow pointing up (clear round it, so it can be turned inside its square) and a diamond.
struct MinimapPictures {
  std::shared_ptr<const Texture> dot, arrow, diamond;
  static const MinimapPictures& Get();
};

}  // namespace flycar
