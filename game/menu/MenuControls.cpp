/*
 * Turns key presses into the same Splash handlers and button clicks that the pointer uses, chosen
 * by the screen the menu is on. Update moves the focus or acts, and LateUpdate then places the
 * frame, so it shows the focus as this frame's presses left it. Focused is the shared answer to
 * which button counts, for pressing, for the tick sound and for the frame.
 */
#include "game/menu/MenuControls.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/UiRect.h"
#include "game/menu/Splash.h"
#include "game/startup/BGSound.h"
#include "game/state/CarLocks.h"
#include "game/ui/FocusFrame.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/OverlayInput.h"

namespace flycar {
namespace {

int Step(int focus, int by, std::size_t count) {
  if (count == 0) return 0;
  const int n = static_cast<int>(count);
  // The remainder of a negative number is negative in C++, hence the added n: from 0 by -1 among 3
  // buttons gives -1, then 2, the last one.
  return ((focus + by) % n + n) % n;
}

}  // namespace

void MenuControls::Update() {
  const NavigationKeys::Pressed p = keys_.Read();
  if (!menu || OverlayInput::Owner()) return;
  Splash& m = *menu;
  const Button* before = Focused();
  switch (m.screen()) {
    case Splash::Screen::Title:
      if (p.left || p.up) titleFocus = Step(titleFocus, -1, titleButtons.size());
      if (p.right || p.down) titleFocus = Step(titleFocus, 1, titleButtons.size());
      // Runs after the moves above, so an arrow and Enter in the same frame press the newly
      // focused button.
      if (p.choose)
        if (Button* b = Focused()) b->Click();
      break;  // Esc does nothing on the title screen
    case Splash::Screen::CarSelection:
      // One chain, so a frame does at most one thing here and browsing wins over choosing; a car
      // is never bought in the same step that changes it.
      if (p.left) m.LeftClick();
      else if (p.right) m.RightClick();
      else if (p.choose) {
        if (CarLocks::IsUnlocked(m.current_Car)) m.Choose_Car_Next_Click();
        else m.UnlockCar();
      } else if (p.back) m.Choose_Car_Back_Click();
      break;
    case Splash::Screen::ModeSelection:
      if (p.left || p.up) modeFocus = Step(modeFocus, -1, modeButtons.size());
      if (p.right || p.down) modeFocus = Step(modeFocus, 1, modeButtons.size());
      if (p.choose) {
        if (Button* b = Focused()) b->Click();
      } else if (p.back) m.Choose_Mode_Back_Click();
      break;
  }
  // The focus moved to another control (not a screen change by a press): a soft tick.
  if ((p.left || p.right || p.up || p.down) && Focused() != before && m.screen() != Splash::Screen::CarSelection)
    if (BGSound* sound = BGSound::Instance()) sound->FocusEffect();
}

Button* MenuControls::Focused() const {
  if (!menu) return nullptr;
  auto pick = [](const std::vector<Ref<Button>>& list, int i) -> Button* {
    // An index outside the list or an unset reference gives null, which callers take as nothing
    // focused.
    return i >= 0 && i < static_cast<int>(list.size()) && list[i] ? list[i].get() : nullptr;
  };
  switch (menu->screen()) {
    case Splash::Screen::Title: return pick(titleButtons, titleFocus);
    case Splash::Screen::ModeSelection: return pick(modeButtons, modeFocus);
    case Splash::Screen::CarSelection:
      if (!CarLocks::IsUnlocked(menu->current_Car) && buyButton && buyButton->node().ActiveInHierarchy())
        return buyButton.get();
      return nextButton ? nextButton.get() : nullptr;
  }
  return nullptr;
}

void MenuControls::LateUpdate() {
  if (!focusFrame) return;
  Button* focused = ModalOverlay::Topmost() ? nullptr : Focused();  // an overlay shows its own focus
  const UiRect* target = focused && focused->node().ActiveInHierarchy() ? focused->node().GetComponent<UiRect>() : nullptr;
  PlaceFocusFrame(*focusFrame, target);
}

}  // namespace flycar
