#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Rect.h"
#include "engine/ui/UiRect.h"

namespace flycar {

// How a layout drawn in design units (a screen of 1032 × 600) sits on the canvas, and how many
// canvas pixels a design unit takes: the player's interface scale ("UiScale") asks for a size,
// the window decides what fits. Three kinds, each on the node it lays out, every frame:
//  - a screen fills its parent; its elements keep to the nearest edge of the window (by thirds of
//    the design: left / centre / right, bottom / middle / top), so a bigger interface grows
//    from the window's edges and corners instead of spilling past them;
//  - an element of a screen is as large as the screen's scale asks, shrunk if it would be wider
//    or taller than the window, kept inside the window, and lifted above the banner's strip or
//    an element it would cover in the bottom row;
//  - a card (a panel of its own size) is centred, as large as asked or as fits the window, above
//    the banner's strip when it must keep clear of the banner.
// Elements inside an element or a card are laid out in proportion by BTScale against it.
class DesignScale : public Component {
 public:
  FLYCAR_COMPONENT(DesignScale)

  enum class Kind { Screen, Element, Card };

  // The banner ad's box at the bottom centre of the canvas, in canvas pixels (the ads draw it
  // on the canvas, so it grows with the interface scale like the rest).
  static constexpr glm::vec2 kBannerSize{320.0f, 50.0f};
  // The smallest gap kept to the window's edges, the banner and between lifted elements.
  static constexpr float kMargin = 6.0f;

  Kind kind = Kind::Card;
  Ref<UiRect> reference;          // the screen-filling canvas the scale is taken from
  Ref<DesignScale> screen;        // an element's screen
  glm::vec2 size{0.0f};           // design size (elements and cards)
  glm::vec2 center{0.0f};         // an element's centre in its screen's design space
  bool clearBanner = false;       // a card kept above the banner's strip
  bool fullWidth = false;         // an element as wide as the window (a band across it)
  // An element's own place in a window narrower than `narrowBelow` (width over height), where
  // the wide arrangement would crowd it: a point of the window (0..1), an offset from it in
  // design units, and a smaller size.
  bool hasNarrowPlace = false;
  float narrowBelow = 1.0f;
  glm::vec2 narrowAnchor{0.5f};
  glm::vec2 narrowOffset{0.0f};
  float narrowSize = 1.0f;

  // Canvas pixels per design unit here (what BTScale and PixelScale scale by).
  float scale() const { return scale_; }
  // Canvas pixels per design unit a layout asks for against a reference: its fit for the design
  // (Ui::FitScale: a narrow window by its width against less than 1032) times the player's
  // interface scale.
  static float Asked(const UiRect& reference);
  // The banner's strip on a canvas of a size, in canvas pixels.
  static Rect BannerStrip(glm::vec2 canvas);

  // Makes an element part of this screen (it is placed with the others).
  void AddElement(DesignScale& element);

  void Update() override;
  // Lays the node out now (and, on a screen, its elements).
  void Apply();

 private:
  void PlaceElements(glm::vec2 canvas);
  std::vector<Ref<DesignScale>> elements_;  // a screen's elements, in creation order
  std::vector<Rect> placed_;                 // reused every frame
  std::vector<DesignScale*> order_;          // the bottom row by height, reused every frame
  float scale_ = 1.0f;
};

}  // namespace flycar
