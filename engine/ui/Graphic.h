#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

// Base of what the interface draws on a UiRect (panels, images, labels). Drawn in hierarchy
// order: a child over its parent, a later sibling over an earlier one. A graphic that is shown
// (enabled) and a raycast target takes pointer presses.
class Graphic : public Component {
 public:
  glm::vec4 color{1.0f};   // colour or tint, RGBA 0..1
  bool raycastTarget = true;  // takes pointer input (blocks what lies below)

  // Sets the colour or tint.
  void SetColor(const glm::vec4& c) { color = c; }
  // Shown or hidden: the component's enabled switch.
  void Show(bool shown) { SetEnabled(shown); }
  bool shown() const { return enabled(); }
};

}  // namespace flycar
