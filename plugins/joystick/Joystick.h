#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/PointerTarget.h"

namespace flycar {

// The on-screen joystick: a base (the node carrying this component and a UiRect) and a knob (a
// child node with a UiRect). Dragging the knob offsets its local position from the base's
// centre within `radius`; releasing returns it to exactly (0, 0). While no finger holds it the
// keyboard or gamepad axes can drive the same knob.
class Joystick : public Component, public PointerTarget {
 public:
  FLYCAR_COMPONENT(Joystick)

  Ref<Node> knob;                  // the knob node (its local position is the offset)
  float radius = 70.0f;            // largest offset, pixels
  bool followAxes = true;          // keyboard / gamepad axes drive the knob when not dragged

  // The knob offset divided by the radius, each axis in -1..1 (x right, y up).
  glm::vec2 Value() const;
  // Held by a pointer now.
  bool IsDragged() const { return pointer_ >= 0; }

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void Update() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  void MoveKnob(const glm::vec2& canvasPoint);
  void SetKnob(const glm::vec2& offset);
  int pointer_ = -1;
  glm::vec2 grab_{0.0f};  // knob offset minus pointer position at the press
  bool axesMoved_ = false;
};

}  // namespace flycar
