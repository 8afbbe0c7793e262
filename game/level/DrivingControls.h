#pragma once
#include <array>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Button;
class Node;
class PlayArea;

// The level's controls: keyboard (arrows or WASD drive, Space booster, F fly, R gear, Esc or P
// pause), gamepad (left stick steers and drives, triggers for gas and brake, A booster, Y fly,
// X gear, Start pause) and the on-screen pedals fill the active car's vehicle input and press
// the level's buttons, only while the driving display is shown and no overlay is up (the pause
// and end panels, the unlock offer, the controls card and the ads take the keys for themselves,
// OverlayInput). While flying, the same axes move the joystick's knob. Losing the window's focus
// presses pause.
class DrivingControls : public Component {
 public:
  FLYCAR_COMPONENT(DrivingControls)

  // The level controller whose car is driven.
  Ref<PlayArea> level;
  // On-screen pedals, held for as long as a finger presses them.
  Ref<Button> gasPedal, brakePedal, leftPedal, rightPedal;
  // The level's buttons that keys and gamepad buttons press.
  Ref<Button> boosterButton, flyButton, gearButton, pauseButton;

  void Update() override;

 private:
  // A gamepad button that went down this frame.
  bool PadPressed(int button, bool down);
  // Clicks the button if it is on screen and usable.
  static void Press(const Ref<Button>& button);
  // Gamepad buttons held in the last frame (A, Y, X, Start).
  std::array<bool, 4> padWasDown_{};
};

}  // namespace flycar
