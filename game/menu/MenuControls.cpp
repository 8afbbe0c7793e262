#include "game/menu/MenuControls.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/ui/UiRect.h"
#include "game/menu/Splash.h"
#include "game/state/CarLocks.h"
#include "game/ui/BTScale.h"

namespace flycar {
namespace {

constexpr float kStickPush = 0.5f;  // stick deflection that counts as a press
constexpr float kFrameMargin = 6.0f;  // pixels around the focused button at the design size

int Step(int focus, int by, std::size_t count) {
  if (count == 0) return 0;
  const int n = static_cast<int>(count);
  return ((focus + by) % n + n) % n;
}

}  // namespace

MenuControls::Pressed MenuControls::Read() {
  const PadButton pads[6] = {PadButton::DpadLeft, PadButton::DpadRight, PadButton::DpadUp,
                             PadButton::DpadDown, PadButton::A,         PadButton::B};
  bool pad[6];
  for (int i = 0; i < 6; ++i) {
    const bool down = Input::GetPadButton(pads[i]);
    pad[i] = down && !lastPad_[i];
    lastPad_[i] = down;
  }
  const glm::vec2 stick = Input::LeftStick();
  auto pushed = [](float now, float before, float sign) { return now * sign > kStickPush && before * sign <= kStickPush; };
  Pressed p{};
  p.left = Input::GetKeyDown(Key::Left) || pad[0] || pushed(stick.x, lastStick_.x, -1.0f);
  p.right = Input::GetKeyDown(Key::Right) || pad[1] || pushed(stick.x, lastStick_.x, 1.0f);
  p.up = Input::GetKeyDown(Key::Up) || pad[2] || pushed(stick.y, lastStick_.y, 1.0f);
  p.down = Input::GetKeyDown(Key::Down) || pad[3] || pushed(stick.y, lastStick_.y, -1.0f);
  p.choose = Input::GetKeyDown(Key::Return) || pad[4];
  p.back = Input::GetKeyDown(Key::Escape) || pad[5];
  lastStick_ = stick;
  return p;
}

void MenuControls::Update() {
  const Pressed p = Read();
  if (!menu) return;
  Splash& m = *menu;
  switch (m.screen()) {
    case Splash::Screen::Title:
      if (p.left || p.up) titleFocus = Step(titleFocus, -1, titleButtons.size());
      if (p.right || p.down) titleFocus = Step(titleFocus, 1, titleButtons.size());
      if (p.choose)
        if (Button* b = Focused()) b->Click();
      break;  // Esc does nothing on the title screen
    case Splash::Screen::CarSelection:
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
}

Button* MenuControls::Focused() const {
  if (!menu) return nullptr;
  auto pick = [](const std::vector<Ref<Button>>& list, int i) -> Button* {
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
  Button* focused = Focused();
  const UiRect* target = focused && focused->node().ActiveInHierarchy() ? focused->node().GetComponent<UiRect>() : nullptr;
  focusFrame->SetActive(target != nullptr);
  if (!target) return;
  auto* frame = focusFrame->GetComponent<UiRect>();
  if (!frame) return;
  const Rect r = target->ScreenRect();
  const UiRect* canvas = frame->ParentRect();
  const float margin = kFrameMargin * (canvas ? BTScale::Factor(*canvas) : 1.0f);
  frame->anchorMin = frame->anchorMax = {0.0f, 0.0f};
  frame->pivot = {0.0f, 0.0f};
  frame->SetAnchoredPosition(r.min() - glm::vec2(margin));
  frame->sizeDelta = {r.width + 2.0f * margin, r.height + 2.0f * margin};
}

}  // namespace flycar
