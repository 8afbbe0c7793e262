#pragma once
#include <array>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/ui/Rect.h"

namespace flycar {

// The placement of an interface element inside its parent's rectangle (or the canvas, which is
// the whole window, for an element whose parent has none). Interface space is in pixels with
// the origin at the bottom-left corner and y up.
//
// The anchors are fractions of the parent rectangle (0..1); the element's corners sit at the
// anchors plus sizeDelta spread around the pivot; the pivot (0..1 of the element) is placed at
// the anchor point plus the anchored position. The anchored position is the node's local
// position (x, y), so moving or animating the node moves the element; the node's local rotation
// about z and local scale (x, y) turn and scale the element about its pivot.
class UiRect : public Component {
 public:
  FLYCAR_COMPONENT(UiRect)

  glm::vec2 anchorMin{0.5f, 0.5f};  // lower-left anchor, fraction of the parent
  glm::vec2 anchorMax{0.5f, 0.5f};  // upper-right anchor
  glm::vec2 pivot{0.5f, 0.5f};      // point of the element that the position places
  glm::vec2 sizeDelta{100.0f, 100.0f};  // size beyond the anchors' span, pixels
  // On a canvas root: canvases of a higher order are drawn over, and take the pointer before,
  // those of a lower one (overlays such as full-screen ads); equal orders keep hierarchy order.
  // Canvases at Ui::kOverImmediateModeOrder or above are drawn over the immediate-mode pass too.
  int sortingOrder = 0;
  // Shown only while the player uses a pointer: the element and all inside it are neither drawn
  // nor hit while the last press came from a key or a gamepad (Input::LastDevice), and come back
  // at the next press of a finger or the mouse. That is decided as the frame routes its presses,
  // so the touch that brings the element back also presses it. For on-screen controls.
  bool pointerOnly = false;

  // The anchored position (the node's local x and y).
  glm::vec2 anchoredPosition() const;
  void SetAnchoredPosition(const glm::vec2& p);

  // Helpers for common layouts.
  // Fills the parent with a margin of `inset` pixels.
  void Stretch(float inset = 0.0f);
  // Anchors and pivot at one point of the parent (e.g. (0,1) top-left), at an offset, of a size.
  void Place(const glm::vec2& anchor, const glm::vec2& offset, const glm::vec2& size);

  // The rectangle in the parent's space, before rotation and scale (the computed rectangle).
  Rect LocalRect() const;
  // The rectangle on the canvas, ignoring rotation (the bounds of the laid-out element).
  Rect ScreenRect() const;
  // The four corners on the canvas (bottom-left, bottom-right, top-right, top-left), with
  // rotation and scale of this element and its ancestors applied.
  std::array<glm::vec2, 4> ScreenCorners() const;
  // Whether a canvas point falls inside the element (rotation and scale taken into account).
  bool ContainsScreenPoint(const glm::vec2& p) const;
  // Canvas point to the element's own unrotated space (origin at its rectangle's corner).
  glm::vec2 ScreenToLocal(const glm::vec2& p) const;

  // The interface rectangle of the parent node, or null on a canvas root.
  UiRect* ParentRect() const;
  // The 2D transform from the element's unrotated rectangle space to the canvas.
  glm::mat3 ToScreen() const;

  void OnEnable() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
