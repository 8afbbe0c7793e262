#pragma once
#include <glm/glm.hpp>

namespace flycar {

class Node;

// The interface canvas: the size of the window (1032 × 600 at start, the design size; headless
// runs keep a canvas of that size unless a test sets another).
class Ui {
 public:
  static constexpr float kDesignWidth = 1032.0f;
  static constexpr float kDesignHeight = 600.0f;
  // The width a narrow (portrait) window is laid out for: the interface keeps its arrangement
  // from the window's edges, so its size follows this much width rather than the design's.
  static constexpr float kNarrowWidth = 600.0f;
  // How many pixels of a window (or canvas) of this size one design pixel takes: its height
  // against the design's, its width against the design's in a wide window, against less in a
  // narrower one (down to kNarrowWidth in a portrait window).
  static float FitScale(const glm::vec2& size);
  // The smallest canvas the level's display, laid out in canvas pixels from the window's edges,
  // has room on: the canvas's pixels grow with the window and the interface scale only as far
  // as this.
  static constexpr glm::vec2 kSmallestCanvas{650.0f, 460.0f};
  // How many window pixels one canvas pixel takes in a window of this size at the player's
  // interface scale: the fit for the design times the interface scale, as far as the canvas
  // keeps kSmallestCanvas, and 0.5 at least.
  static float CanvasScale(const glm::vec2& window, float interfaceScale);
  // Canvas roots sorted at this order or above (overlays that cover the whole game, such as
  // ads) are drawn after the immediate-mode pass, so no fade or map of a scene covers them.
  static constexpr int kOverImmediateModeOrder = 500;

  static glm::vec2 CanvasSize();
  // Tests and the window set the canvas size (the window does it when it is resized).
  static void SetCanvasSize(const glm::vec2& size);

  // The element that took the press of pointer `id` (mouse is 0), or null.
  static Node* PressedBy(int id = 0);
  // The topmost element that takes input at a canvas point, or null.
  static Node* HitTest(const glm::vec2& canvasPoint);
};

}  // namespace flycar
