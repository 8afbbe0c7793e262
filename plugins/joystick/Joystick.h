#pragma once
#include <array>
#include <functional>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/PointerTarget.h"

namespace flycar {

// The on-screen joystick: a base (the node carrying this component and a UiRect) and a knob (a
// child node with a UiRect). Dragging the knob offsets its local position from the base's
// centre within `radius`; releasing returns it to exactly (0, 0). While no finger holds it the
// keyboard or gamepad axes drive the same knob, eased: the knob glides to the held direction in
// `easeSeconds` (slow at both ends) and back to exactly (0, 0) when the keys are let go. An axis
// already held when the joystick comes on screen (the gas key held through take-off) is not read
// until it has been let go once.
class Joystick : public Component, public PointerTarget {
 public:
  FLYCAR_COMPONENT(Joystick)

  Ref<Node> knob;                  // the knob node (its local position is the offset)
  float radius = 70.0f;            // largest offset, pixels
  bool followAxes = true;          // keyboard / gamepad axes drive the knob when not dragged
  float easeSeconds = 0.3f;        // time for the axes to take the knob from rest to full
  float axisReach = 1.0f;          // share of the radius the axes reach at full deflection
  // The keyboard / gamepad axes the knob follows, each -1..1; Input's horizontal and vertical
  // axes when empty (the game hands in its key bindings).
  std::function<glm::vec2()> readAxes;

  // The knob offset divided by the radius, each axis in -1..1 (x right, y up).
  glm::vec2 Value() const;
  // Held by a pointer now.
  bool IsDragged() const { return pointer_ >= 0; }

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  void MoveKnob(const glm::vec2& canvasPoint);
  void SetKnob(const glm::vec2& offset);
  // The axes as the knob follows them: an axis held since the joystick came on reads 0.
  glm::vec2 FreshAxes();
  glm::vec2 ReadAxes() const;
  int pointer_ = -1;
  glm::vec2 grab_{0.0f};        // knob offset minus pointer position at the press
  glm::vec2 ramp_{0.0f};        // where the axes have taken the knob, -1..1 before easing
  std::array<bool, 2> stale_{};  // an axis held since the joystick came on, not yet let go
};

}  // namespace flycar
