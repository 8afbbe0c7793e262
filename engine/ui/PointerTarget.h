#pragma once
#include <glm/glm.hpp>

namespace flycar {

// A pointer (mouse or finger) event on an interface element, in canvas pixels (origin
// bottom-left, y up).
struct PointerEvent {
  int id = 0;               // 0 mouse, 1.. fingers
  glm::vec2 position{0.0f};  // where the pointer is now
  glm::vec2 pressPosition{0.0f};  // where it went down
  bool inside = false;       // the pointer is over the pressed element (on release)
};

// Implemented by components that react to the pointer (buttons, the joystick). The element on
// the topmost interface rectangle that takes input gets the press; it then receives the drags
// and the release of that pointer even when the pointer leaves it.
class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerDrag(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
};

}  // namespace flycar
