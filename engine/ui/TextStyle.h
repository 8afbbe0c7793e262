#pragma once
#include <glm/glm.hpp>

#include "engine/ui/Label.h"

namespace flycar {

// How a label looks: size, colour, weight and outline, set on a label in one call so that the
// game's interface and the packages' overlays draw their texts alike.
struct TextStyle {
  float fontSize = 24.0f;                             // pixels
  glm::vec4 color{1.0f};                              // text colour
  bool bold = true;                                   // DejaVu Sans Bold
  float outlineWidth = 2.0f;                          // pixels, 0 for none
  glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 0.85f};    // outline colour

  // Text that reads over the 3D view and over pictures: bold with a dark two-pixel outline.
  static TextStyle Outlined(float size, glm::vec4 color = glm::vec4(1.0f)) {
    return TextStyle{size, color, true, 2.0f, glm::vec4(0.0f, 0.0f, 0.0f, 0.85f)};
  }
  // A caption on a coloured button face: bold with a thinner outline.
  static TextStyle Caption(float size, glm::vec4 color = glm::vec4(1.0f)) {
    return TextStyle{size, color, true, 1.5f, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)};
  }
  // Dark text on a light mark, no outline.
  static TextStyle Plain(float size, glm::vec4 color) {
    return TextStyle{size, color, true, 0.0f, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)};
  }

  void ApplyTo(Label& label) const {
    label.fontSize = fontSize;
    label.color = color;
    label.bold = bold;
    label.outlineWidth = outlineWidth;
    label.outlineColor = outlineColor;
  }
};

}  // namespace flycar
