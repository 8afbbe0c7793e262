#include "game/level/DrivingControls.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "game/level/PlayArea.h"
#include "game/state/KeyBindings.h"
#include "game/ui/SettingsPanel.h"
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
  if (SettingsPanel::IsOpen()) return;  // the settings screen owns keys and pad while it is open

  const KeyBindings& keys = KeyBindings::Current();

  if (level && level->RCCV3) {
    VehicleInput& input = level->RCCV3->input;
    // Keys and gamepad drive only while the driving display is up, as the on-screen pedals do.
    const bool driving = level->mainCanvas && level->mainCanvas->ActiveInHierarchy();
    auto bound = [&](Action a) { return driving ? keys.Value(a) : 0.0f; };
    const glm::vec2 stick = driving ? Input::LeftStick() : glm::vec2(0.0f);
    input.throttle = std::clamp(bound(Action::Gas) + std::max(stick.y, 0.0f) + Held(gasPedal), 0.0f, 1.0f);
    input.brake = std::clamp(bound(Action::Brake) + std::max(-stick.y, 0.0f) + Held(brakePedal), 0.0f, 1.0f);
    input.steer = std::clamp(bound(Action::Right) - bound(Action::Left) + stick.x + Held(rightPedal) - Held(leftPedal),
                             -1.0f, 1.0f);
  }

  if (keys.Pressed(Action::Booster)) Press(boosterButton);
  if (keys.Pressed(Action::Fly)) Press(flyButton);
  if (keys.Pressed(Action::Gear)) Press(gearButton);
  if (keys.Pressed(Action::Pause)) {
    if (resumeButton && resumeButton->node().ActiveInHierarchy())
      Press(resumeButton);
    else
      Press(pauseButton);
  }
  // Home (H or B) presses the home button of the panel on screen (pause or an end), if one shows.
  if (keys.Pressed(Action::Home))
    if (Node* home = world().Find("homeClick")) Press(Ref<Button>(home->GetComponent<Button>()));
  // O or the gamepad's Back opens the settings from the pause panel, as its button does.
  if (Input::GetKeyDown(Key::O) || Input::GetPadButtonDown(PadButton::Back))
    if (Node* settings = world().Find("settingsClick")) Press(Ref<Button>(settings->GetComponent<Button>()));
}

}  // namespace flycar
