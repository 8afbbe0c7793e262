#pragma once
#include <memory>

#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

namespace flycar {

// A picture stretched over its rectangle, multiplied by the tint colour. Without a picture it
// draws a rectangle of the tint colour. Shown or hidden by its enabled switch.
class Image : public Graphic {
 public:
  FLYCAR_COMPONENT(Image)

  std::shared_ptr<const Texture> texture;  // the picture (a file or a downloaded texture)
  bool preserveAspect = false;             // fits the picture inside the rectangle

  Image() = default;
  explicit Image(std::shared_ptr<const Texture> t) : texture(std::move(t)) {}

  void SetTexture(std::shared_ptr<const Texture> t) { texture = std::move(t); }
  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
