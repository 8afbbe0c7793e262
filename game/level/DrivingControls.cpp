#include "game/level/DrivingControls.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "game/level/PlayArea.h"
#include "game/state/KeyBindings.h"
#include "game/ui/OverlayInput.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

float Held(const Ref<Button>& pedal) { return pedal && pedal->node().ActiveInHierarchy() && pedal->IsPressed() ? 1.0f : 0.0f; }

}  // namespace

void DrivingControls::Press(const Ref<Button>& button) {
  if (button && button->node().ActiveInHierarchy()) button->Click();  // Click does nothing when unusable
}

void DrivingControls::Update() {
  // Losing the window (another program, minimised) in the middle of a run presses pause, as the
  // pause button does; it is only on screen while the run goes on. Coming back resumes nothing.
  if (Input::FocusLost()) Press(pauseButton);

  const KeyBindings& keys = KeyBindings::Current();
  const bool overlay = OverlayInput::Owner() != nullptr;

  if (level && level->RCCV3) {
    VehicleInput& input = level->RCCV3->input;
    // Keys and gamepad drive only while the driving display is up and uncovered, as the
    // on-screen pedals do.
    const bool driving = !overlay && level->mainCanvas && level->mainCanvas->ActiveInHierarchy();
    auto bound = [&](Action a) { return driving ? keys.Value(a) : 0.0f; };
    const glm::vec2 stick = driving ? Input::LeftStick() : glm::vec2(0.0f);
    auto held = [driving](const Ref<Button>& pedal) { return driving ? Held(pedal) : 0.0f; };
    input.throttle = std::clamp(bound(Action::Gas) + std::max(stick.y, 0.0f) + held(gasPedal), 0.0f, 1.0f);
    input.brake = std::clamp(bound(Action::Brake) + std::max(-stick.y, 0.0f) + held(brakePedal), 0.0f, 1.0f);
    input.steer = std::clamp(bound(Action::Right) - bound(Action::Left) + stick.x + held(rightPedal) - held(leftPedal),
                             -1.0f, 1.0f);
  }
  if (overlay) return;  // the overlay on top takes the presses
  if (keys.Pressed(Action::Booster)) Press(boosterButton);
  if (keys.Pressed(Action::Fly)) Press(flyButton);
  if (keys.Pressed(Action::Gear)) Press(gearButton);
  if (keys.Pressed(Action::Pause)) Press(pauseButton);  // the pause panel's own keys resume
}

}  // namespace flycar
