/*
 * Turns pointer drags and keyboard or gamepad axes into one knob offset, which Value reads back as
 * the joystick's output. A press claims the knob for one pointer until that same pointer lifts,
 * and meanwhile Update leaves it alone. Otherwise Update moves ramp_ linearly toward the axes and
 * sets the knob to the eased ramp.
 */
#include "plugins/joystick/Joystick.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/ui/UiRect.h"

namespace flycar {
namespace {

// Slow start and slow stop: 0 -> 0, 1 -> 1, keeping the sign.
float Ease(float u) {
  const float a = std::min(std::fabs(u), 1.0f);
  // The slope is zero at both ends: 0.25 gives 0.0625 * 2.5 = 0.156, while 0.5 stays 0.5.
  return std::copysign(a * a * (3.0f - 2.0f * a), u);
}

// Moves `from` toward `to` by at most `step`, landing on `to` exactly.
float Approach(float from, float to, float step) {
  if (std::fabs(to - from) <= step) return to;
  return from + (to > from ? step : -step);
}

}  // namespace

glm::vec2 Joystick::Value() const {
  if (!knob || radius <= 0.0f) return glm::vec2(0.0f);
  return glm::clamp(glm::vec2(knob->localPosition()) / radius, -1.0f, 1.0f);
}

void Joystick::SetKnob(const glm::vec2& offset) {
  if (!knob) return;
  glm::vec2 o = offset;
  const float length = glm::length(o);
  // Shortening along the same direction makes the limit a circle: with radius 70, (70, 70) becomes
  // about (49.5, 49.5), so a full diagonal reads about 0.71 on each axis.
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
  // After the release the axes then start from the centre, where OnPointerUp leaves the knob.
  ramp_ = glm::vec2(0.0f);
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

glm::vec2 Joystick::ReadAxes() const {
  return readAxes ? readAxes() : glm::vec2(Input::GetAxis(Axis::Horizontal), Input::GetAxis(Axis::Vertical));
}

void Joystick::OnEnable() {
  const glm::vec2 held = ReadAxes();
  stale_[0] = held.x != 0.0f;
  stale_[1] = held.y != 0.0f;
}

glm::vec2 Joystick::FreshAxes() {
  glm::vec2 axes = ReadAxes();
  for (int i = 0; i < 2; ++i) {
    if (axes[i] == 0.0f) stale_[i] = false;
    if (stale_[i]) axes[i] = 0.0f;
  }
  return axes;
}

void Joystick::Update() {
  // Read before the return below, so that an axis let go during a drag still clears its stale
  // flag.
  const glm::vec2 axes = FreshAxes();
  if (IsDragged() || !followAxes) return;
  const bool moving = ramp_ != glm::vec2(0.0f);
  if (axes == glm::vec2(0.0f) && !moving) return;  // at rest: leave the knob alone
  // With easeSeconds 0.3 and a delta of 0.03 the step is 0.1, ten updates from rest to full. At 0
  // or less the step is 1.
  const float step = easeSeconds > 0.0f ? Time::delta / easeSeconds : 1.0f;
  ramp_ = glm::vec2(Approach(ramp_.x, axes.x, step), Approach(ramp_.y, axes.y, step));
  SetKnob(glm::vec2(Ease(ramp_.x), Ease(ramp_.y)) * (radius * axisReach));
}

void Joystick::OnDisable() {
  pointer_ = -1;
  ramp_ = glm::vec2(0.0f);
  SetKnob(glm::vec2(0.0f));
}

void Joystick::DumpState(nlohmann::json& out) const {
  const glm::vec2 v = Value();
  out["value"] = {v.x, v.y};
  out["dragged"] = IsDragged();
}

}  // namespace flycar
