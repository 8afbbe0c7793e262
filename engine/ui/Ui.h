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
