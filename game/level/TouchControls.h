#pragma once
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Node;

// When the on-screen controls show.
enum class TouchControlsMode {
  Auto,    // hidden while the last input came from a keyboard or a gamepad, back at the first touch
  Always,  // always shown
  Never,   // never shown
};

// The level's touch controls (pedals, buttons, the flight stick) out of the way of a player on a
// keyboard or a gamepad: while hidden they are neither drawn nor hit, but their nodes stay
// active under their names, so keys still press the buttons and the flight still moves the
// stick. In auto mode the interface itself follows the last device used (UiRect::pointerOnly),
// so the first press of a finger or the mouse brings them back and already presses what it
// lands on. The mode may change at any time; a change of the player's choice on the settings
// screen ("TouchControls") counts at once.
class TouchControls : public Component {
 public:
  FLYCAR_COMPONENT(TouchControls)

  TouchControlsMode mode = TouchControlsMode::Auto;
  // The interface elements hidden and shown together.
  std::vector<Ref<Node>> controls;

  // The player's stored choice.
  static TouchControlsMode StoredMode();

  void Start() override;
  void Update() override;
  // Whether the controls show now.
  bool shown() const;
  void DumpState(nlohmann::json& out) const override;

 private:
  // Hands the mode to the controls' rectangles.
  void Apply();
  TouchControlsMode applied_ = TouchControlsMode::Auto;
  int settingsSeen_ = 0;  // the settings screen's revision the mode was read at
};

}  // namespace flycar
