#pragma once
#include "engine/ui/Graphic.h"

namespace flycar {

// A filled rectangle (background of a panel, a bar, a frame) with optional rounded corners and
// border.
class Panel : public Graphic {
 public:
  FLYCAR_COMPONENT(Panel)

  float cornerRadius = 0.0f;        // pixels
  float borderWidth = 0.0f;         // pixels, 0 for none
  glm::vec4 borderColor{0, 0, 0, 1};  // border colour

  Panel() = default;
  explicit Panel(const glm::vec4& c) { color = c; }
  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
