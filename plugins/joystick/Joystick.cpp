#include "plugins/joystick/Joystick.h"

#include <nlohmann/json.hpp>

#include "engine/Input.h"
#include "engine/ui/UiRect.h"

namespace flycar {

glm::vec2 Joystick::Value() const {
  if (!knob || radius <= 0.0f) return glm::vec2(0.0f);
  return glm::clamp(glm::vec2(knob->localPosition()) / radius, -1.0f, 1.0f);
}

void Joystick::SetKnob(const glm::vec2& offset) {
  if (!knob) return;
  glm::vec2 o = offset;
  const float length = glm::length(o);
  if (length > radius && length > 0.0f) o *= radius / length;
  knob->SetLocalPosition(glm::vec3(o, 0.0f));
}

void Joystick::MoveKnob(const glm::vec2& canvasPoint) {
  const UiRect* base = node().GetComponent<UiRect>();
  if (!base) return;
  SetKnob(canvasPoint - base->ScreenRect().center());
}

void Joystick::OnPointerDown(const PointerEvent& e) {
  if (pointer_ >= 0) return;
  pointer_ = e.id;
  MoveKnob(e.position);
}

void Joystick::OnPointerDrag(const PointerEvent& e) {
  if (e.id == pointer_) MoveKnob(e.position);
}

void Joystick::OnPointerUp(const PointerEvent& e) {
  if (e.id != pointer_) return;
  pointer_ = -1;
  SetKnob(glm::vec2(0.0f));  // exactly at rest, so the car levels itself
}

void Joystick::Update() {
  if (IsDragged() || !followAxes) return;
  const glm::vec2 axes(Input::GetAxis(Axis::Horizontal), Input::GetAxis(Axis::Vertical));
  if (axes != glm::vec2(0.0f)) {
    SetKnob(axes * radius);
    axesMoved_ = true;
  } else if (axesMoved_) {
    SetKnob(glm::vec2(0.0f));
    axesMoved_ = false;
  }
}

void Joystick::OnDisable() {
  pointer_ = -1;
  axesMoved_ = false;
  SetKnob(glm::vec2(0.0f));
}

void Joystick::DumpState(nlohmann::json& out) const {
  const glm::vec2 v = Value();
  out["value"] = {v.x, v.y};
  out["dragged"] = IsDragged();
}

}  // namespace flycar
