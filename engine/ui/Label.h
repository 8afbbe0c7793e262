#pragma once
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/ui/Graphic.h"

namespace flycar {

// Where text sits in its rectangle.
enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// A line (or lines) of text drawn with the DejaVu Sans fonts, with an optional outline so it
// reads over the 3D view. Labels do not take pointer input unless asked.
class Label : public Graphic {
 public:
  FLYCAR_COMPONENT(Label)

  std::string text;                        // what is shown ('\n' breaks lines)
  float fontSize = 24.0f;                  // pixels
  bool bold = false;                       // DejaVu Sans Bold
  TextAlign alignment = TextAlign::Center;  // placement in the rectangle
  float outlineWidth = 0.0f;               // pixels, 0 for none
  glm::vec4 outlineColor{0, 0, 0, 1};      // outline colour

  Label() { raycastTarget = false; }
  explicit Label(std::string t, float size = 24.0f) : text(std::move(t)), fontSize(size) { raycastTarget = false; }

  // Text get and set.
  const std::string& GetText() const { return text; }
  void SetText(std::string t) { text = std::move(t); }
  // As last drawn (windowed runs): the text's size and its rectangle's, in canvas pixels; no
  // value before the first drawing. The state dump says whether the text fitted.
  struct Drawn {
    glm::vec2 text{0.0f}, box{0.0f};
  };
  const std::optional<Drawn>& drawn() const { return drawn_; }
  void SetDrawn(const Drawn& d) const { drawn_ = d; }

  void DumpState(nlohmann::json& out) const override;

 private:
  mutable std::optional<Drawn> drawn_;
};

}  // namespace flycar
