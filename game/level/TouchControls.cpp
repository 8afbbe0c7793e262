/*
 * Carries the touch-control mode to the rectangles of the listed controls. Update compares the
 * settings revision and the mode with the values last seen and calls Apply on a difference, so
 * other code can simply assign mode and the next frame picks it up.
 */
#include "game/level/TouchControls.h"

#include <nlohmann/json.hpp>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/ui/UiRect.h"
#include "game/ui/SettingsPanel.h"

namespace flycar {

TouchControlsMode TouchControls::StoredMode() {
  const std::string choice = SettingsPanel::TouchControlsChoice();
  return choice == "always" ? TouchControlsMode::Always
         : choice == "never" ? TouchControlsMode::Never
                             : TouchControlsMode::Auto;
}

void TouchControls::Start() {
  // Noting the current revision here makes the first Update keep the mode set on the component;
  // the stored choice is read after a later settings change.
  settingsSeen_ = SettingsPanel::Revision();
  Apply();
}

void TouchControls::Update() {
  if (settingsSeen_ != SettingsPanel::Revision()) {  // the settings screen changed something
    settingsSeen_ = SettingsPanel::Revision();
    mode = StoredMode();
  }
  if (mode != applied_) Apply();
}

void TouchControls::Apply() {
  applied_ = mode;
  // A switched-off rectangle is neither laid out, drawn nor hit, with all that lies inside it.
  for (const Ref<Node>& control : controls)
    if (control)
      if (auto* rect = control->GetComponent<UiRect>()) {
        // Both flags are written for whichever mode applies, so leaving Never switches the
        // rectangle on again.
        rect->pointerOnly = mode == TouchControlsMode::Auto;
        rect->SetEnabled(mode != TouchControlsMode::Never);
      }
}

bool TouchControls::shown() const {
  if (mode != TouchControlsMode::Auto) return mode == TouchControlsMode::Always;
  const InputDevice last = Input::LastDevice();
  return last != InputDevice::Keyboard && last != InputDevice::Gamepad;
}

void TouchControls::DumpState(nlohmann::json& out) const {
  out["mode"] = mode == TouchControlsMode::Auto ? "auto" : mode == TouchControlsMode::Always ? "always" : "never";
  out["shown"] = shown();
}

}  // namespace flycar
