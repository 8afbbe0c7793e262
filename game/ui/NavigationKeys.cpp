/*
 * Turns the pad's and stick's held state into single presses by comparing it with the state kept
 * from the previous call, while the keyboard relies on Input's own key-down query. Read and
 * ForgetHeld both overwrite that kept state.
 */
#include "game/ui/NavigationKeys.h"

#include "engine/Input.h"

namespace flycar {
namespace {

constexpr float kStickPush = 0.5f;  // stick deflection that counts as a press

}  // namespace

// Left, right, up, down, choose, back.
constexpr PadButton kPads[6] = {PadButton::DpadLeft, PadButton::DpadRight, PadButton::DpadUp,
                                PadButton::DpadDown, PadButton::A,         PadButton::B};

void NavigationKeys::ForgetHeld() {
  for (int i = 0; i < 6; ++i) lastPad_[i] = Input::GetPadButton(kPads[i]);
  lastStick_ = Input::LeftStick();
}

NavigationKeys::Pressed NavigationKeys::Read() {
  bool pad[6];
  for (int i = 0; i < 6; ++i) {
    const bool down = Input::GetPadButton(kPads[i]);
    pad[i] = down && !lastPad_[i];
    lastPad_[i] = down;
  }
  const glm::vec2 stick = Input::LeftStick();
  // The sign turns the axis towards the wanted direction: for left, x going from -0.4 to -0.6
  // becomes 0.4 to 0.6 and crosses 0.5, a press; staying at -0.6 gives none.
  auto pushed = [](float now, float before, float sign) { return now * sign > kStickPush && before * sign <= kStickPush; };
  Pressed p;
  p.left = Input::GetKeyDown(Key::Left) || pad[0] || pushed(stick.x, lastStick_.x, -1.0f);
  p.right = Input::GetKeyDown(Key::Right) || pad[1] || pushed(stick.x, lastStick_.x, 1.0f);
  p.up = Input::GetKeyDown(Key::Up) || pad[2] || pushed(stick.y, lastStick_.y, 1.0f);
  p.down = Input::GetKeyDown(Key::Down) || pad[3] || pushed(stick.y, lastStick_.y, -1.0f);
  p.choose = Input::GetKeyDown(Key::Return) || pad[4];
  p.back = Input::GetKeyDown(Key::Escape) || pad[5];
  lastStick_ = stick;
  return p;
}

}  // namespace flycar
