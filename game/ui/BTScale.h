#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/UiRect.h"

namespace flycar {

// Sizes an interface element in proportion to a reference rectangle, for the design resolution
// of 1032 × 600: every frame the element's size delta becomes k × (realwidth, realheight) with
// k the reference's scale (Factor: the screen, element or card it lies in), so the element follows the
// window's size without any event.
class BTScale : public Component {
 public:
  FLYCAR_COMPONENT(BTScale)

  Ref<UiRect> parentsize;  // the reference rectangle (the screen-filling canvas)
  float realwidth = 0.0f;   // width at the design resolution
  float realheight = 0.0f;  // height at the design resolution

  static constexpr float kDesignWidth = 1032.0f;
  static constexpr float kDesignHeight = 600.0f;

  // Canvas pixels per design unit of a reference: the scale of a laid-out screen, element or
  // card (DesignScale), else what the player's interface scale asks for the rectangle.
  static float Factor(const UiRect& reference);

  void Update() override;
};

// The same proportion for what an element draws in pixels of its own: the font size of a label
// and the corner radius and border width of a panel on the element, so they follow the window as
// its size does.
class PixelScale : public Component {
 public:
  FLYCAR_COMPONENT(PixelScale)

  Ref<UiRect> parentsize;       // the reference rectangle
  float realfontsize = 0.0f;     // label font size at the design resolution (0: left alone)
  float realcornerradius = 0.0f;  // panel corner radius at the design resolution
  float realborderwidth = 0.0f;   // panel border width at the design resolution

  // Applies the sizes for the reference's scale now.
  void Apply(float k);
  void Update() override;
};

}  // namespace flycar
