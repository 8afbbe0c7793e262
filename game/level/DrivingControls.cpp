#include "game/level/DrivingControls.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "game/level/PlayArea.h"
#include "game/ui/OverlayInput.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

float Held(const Ref<Button>& pedal) { return pedal && pedal->node().ActiveInHierarchy() && pedal->IsPressed() ? 1.0f : 0.0f; }

}  // namespace

bool DrivingControls::PadPressed(int button, bool down) {
  const bool pressed = down && !padWasDown_[button];
  padWasDown_[button] = down;
  return pressed;
}

void DrivingControls::Press(const Ref<Button>& button) {
  if (button && button->node().ActiveInHierarchy()) button->Click();  // Click does nothing when unusable
}

void DrivingControls::Update() {
  // Losing the window (another program, minimised) in the middle of a run presses pause, as the
  // pause button does; it is only on screen while the run goes on. Coming back resumes nothing.
  if (Input::FocusLost()) Press(pauseButton);

  // Edges of the gamepad buttons, kept also while an overlay has the input.
  const bool boost = Input::GetKeyDown(Key::Space) | PadPressed(0, Input::GetPadButton(PadButton::A));
  const bool fly = Input::GetKeyDown(Key::F) | PadPressed(1, Input::GetPadButton(PadButton::Y));
  const bool gear = Input::GetKeyDown(Key::R) | PadPressed(2, Input::GetPadButton(PadButton::X));
  const bool pause = Input::GetKeyDown(Key::Escape) | Input::GetKeyDown(Key::P) |
                     PadPressed(3, Input::GetPadButton(PadButton::Start));
  const bool overlay = OverlayInput::Owner() != nullptr;

  if (level && level->RCCV3) {
    VehicleInput& input = level->RCCV3->input;
    // Keys and gamepad drive only while the driving display is up and uncovered, as the
    // on-screen pedals do.
    const bool driving = !overlay && level->mainCanvas && level->mainCanvas->ActiveInHierarchy();
    const float vertical = driving ? Input::GetAxis(Axis::Vertical) : 0.0f;
    const float triggers = driving ? Input::GetAxis(Axis::Throttle) : 0.0f;
    const float steer = driving ? Input::GetAxis(Axis::Horizontal) : 0.0f;
    auto held = [driving](const Ref<Button>& pedal) { return driving ? Held(pedal) : 0.0f; };
    input.throttle = std::clamp(std::max(vertical, 0.0f) + std::max(triggers, 0.0f) + held(gasPedal), 0.0f, 1.0f);
    input.brake = std::clamp(std::max(-vertical, 0.0f) + std::max(-triggers, 0.0f) + held(brakePedal), 0.0f, 1.0f);
    input.steer = std::clamp(steer + held(rightPedal) - held(leftPedal), -1.0f, 1.0f);
  }
  if (overlay) return;  // the overlay on top takes the presses
  if (boost) Press(boosterButton);
  if (fly) Press(flyButton);
  if (gear) Press(gearButton);
  if (pause) Press(pauseButton);  // the pause panel's own keys resume
}

}  // namespace flycar
