#pragma once
#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Ref.h"

namespace flycar {

class Button;
class Node;

// A panel that takes all of the player's input while it is shown: keys, gamepad and taps act on
// it alone and reach nothing beneath. Its node is a full-screen element whose graphic takes the
// taps (a veil); the menu's and the level's controls ask OverlayInput::Owner() before acting.
// Its buttons take the focus in order: Enter or A presses the focused one, Esc or B its back
// button, and each shortcut its own button. The full-screen ads of the ad SDK are marked as
// modal overlays when they appear: their close button is the back button.
class ModalOverlay : public Component {
 public:
  FLYCAR_COMPONENT(ModalOverlay)

  // A key or gamepad button that presses one of the overlay's buttons.
  struct Shortcut {
    Key key = Key::None;
    PadButton pad = PadButton::Count;  // Count: no gamepad button
    Ref<Button> button;
  };

  // Focus order; left empty, the panel's buttons in hierarchy order when it first shows.
  std::vector<Ref<Button>> buttons;
  // Pressed by Esc or B; none: those keys do nothing on this overlay.
  Ref<Button> backButton;
  std::vector<Shortcut> shortcuts;
  // Index of the focused button in `buttons`; back to 0 each time the overlay shows.
  int focus = 0;

  void OnEnable() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

  // The focused button while it is on screen, or null (an ad's close that has not appeared).
  Button* Focused() const;
  // Moves the focus by `by` steps over the buttons on screen, round the ends.
  void MoveFocus(int by);

  // The overlay drawn on top of all that are shown now (a full-screen ad above the rest), or
  // null when none is shown.
  static ModalOverlay* Topmost();
};

}  // namespace flycar
