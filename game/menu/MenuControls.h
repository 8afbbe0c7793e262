#pragma once
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Button.h"
#include "game/ui/NavigationKeys.h"

namespace flycar {

class Splash;

// Keyboard and gamepad for the menu, beside mouse and touch. Title screen: arrows or d-pad move
// the focus over its buttons, Enter or A presses the focused one; Esc does nothing there (leaving
// is the exit button's job). Car selection: Left / Right browse the cars, Enter or A buys a
// locked car or goes on to the modes, Esc or B goes back. Mode selection: Left / Right pick a
// mode, Enter or A starts it, Esc or B goes back. A frame shows the focused button. While an
// overlay (an ad, the promotion panel, the controls card) is up, the keys are the overlay's.
class MenuControls : public Component {
 public:
  FLYCAR_COMPONENT(MenuControls)

  Ref<Splash> menu;                    // the menu controller
  std::vector<Ref<Button>> titleButtons;  // title screen buttons in focus order
  std::vector<Ref<Button>> modeButtons;   // mode buttons in focus order
  Ref<Button> buyButton;               // the car selection's buy button (on the lock badge)
  Ref<Button> nextButton;              // the car selection's next button
  Ref<Node> focusFrame;                // drawn around the focused button

  void Update() override;
  void LateUpdate() override;

  // Index of the focused button on the title and the mode screens.
  int titleFocus = 0;
  int modeFocus = 0;

 private:
  // The button the frame is drawn around now, or null.
  Button* Focused() const;

  NavigationKeys keys_;
};

}  // namespace flycar
