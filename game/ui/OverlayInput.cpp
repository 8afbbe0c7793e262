/*
 * Routes keys and pad presses to one modal overlay per frame and draws the focus frame around its
 * focused button. Owner and Update share the choice cached by Decide, so whichever asks first in a
 * frame fixes it for the other. LateUpdate looks the overlay up afresh, after the updates may have
 * opened or closed one.
 */
#include "game/ui/OverlayInput.h"

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"
#include "game/startup/BGSound.h"
#include "game/ui/FocusFrame.h"
#include "game/ui/ModalOverlay.h"

namespace flycar {
namespace {

void Press(const Ref<Button>& b) {
  if (b && b->IsActiveAndEnabled()) b->Click();  // Click does nothing when unusable
}

}  // namespace

void OverlayInput::Awake() { instance_ = this; }

void OverlayInput::OnDestroy() {
  // Clears the pointer only if it is still this one, so a newer instance that has already
  // registered itself survives the older one's destruction.
  if (instance_.get() == this) instance_ = nullptr;
}

// With no instance there is no cache, and each call looks up the topmost overlay anew.
ModalOverlay* OverlayInput::Owner() { return instance_ ? instance_->Decide() : ModalOverlay::Topmost(); }

ModalOverlay* OverlayInput::Decide() {
  // The flag is needed because decidedFrame_ starts at 0 and would pass for a decision already
  // made in frame 0.
  if (!decided_ || decidedFrame_ != Time::frame) {
    owner_ = ModalOverlay::Topmost();
    decidedFrame_ = Time::frame;
    decided_ = true;
  }
  return owner_.get();
}

void OverlayInput::Update() {
  // Read every frame, so a key or button held across an overlay's close is no new press.
  const NavigationKeys::Pressed p = keys_.Read();
  // Shortcuts may use any pad button, so all of them are tracked here, beyond the six that keys_
  // follows.
  std::array<bool, static_cast<std::size_t>(PadButton::Count)> padPressed{};
  for (std::size_t i = 0; i < padPressed.size(); ++i) {
    const bool down = Input::GetPadButton(static_cast<PadButton>(i));
    padPressed[i] = down && !padWasDown_[i];
    padWasDown_[i] = down;
  }
  ModalOverlay* overlay = Decide();
  if (!overlay || !overlay->IsActiveAndEnabled() || overlay->ownKeys) return;
  // Compared after the move, so a move that ends on the same button makes no sound.
  const Button* before = overlay->Focused();
  if (p.left || p.up) overlay->MoveFocus(-1);
  if (p.right || p.down) overlay->MoveFocus(1);
  if (overlay->Focused() != before)
    if (BGSound* sound = BGSound::Instance()) sound->FocusEffect();
  // One press a frame: what it does may close the overlay.
  if (p.choose) {
    if (Button* focused = overlay->Focused()) focused->Click();
    return;
  }
  if (p.back) {
    Press(overlay->backButton);
    return;
  }
  for (const ModalOverlay::Shortcut& s : overlay->shortcuts) {
    const bool pad = s.pad != PadButton::Count && padPressed[static_cast<std::size_t>(s.pad)];
    if ((s.key != Key::None && Input::GetKeyDown(s.key)) || pad) {
      Press(s.button);
      return;
    }
  }
}

void OverlayInput::LateUpdate() {
  if (!focusFrame) return;
  // Not Decide: the frame follows what is on screen now, not who owned this frame's input.
  const ModalOverlay* overlay = ModalOverlay::Topmost();
  const Button* focused = overlay ? overlay->Focused() : nullptr;
  const UiRect* target = focused ? focused->node().GetComponent<UiRect>() : nullptr;
  PlaceFocusFrame(*focusFrame, target);
}

OverlayInput& BuildOverlayInput() {
  World& world = World::Current();
  Node& canvas = world.CreateNode("OverlayFocus");
  auto& rect = canvas.AddComponent<UiRect>();
  rect.Stretch();
  rect.sortingOrder = OverlayInput::kFocusCanvasOrder;
  auto& input = canvas.AddComponent<OverlayInput>();
  Node& frameNode = canvas.CreateChild("OverlayFocusFrame");
  frameNode.AddComponent<UiRect>();
  auto& frame = frameNode.AddComponent<Panel>(glm::vec4(0.0f));
  frame.borderColor = glm::vec4(1.0f, 0.83f, 0.0f, 1.0f);
  frame.borderWidth = 4.0f;
  frame.cornerRadius = 14.0f;
  // Lets taps pass through the frame to the button it surrounds.
  frame.raycastTarget = false;
  // Only the child is hidden; the component sits on the canvas node, which stays active so
  // LateUpdate can show the frame again.
  frameNode.SetActive(false);
  input.focusFrame = frameNode;
  return input;
}

}  // namespace flycar
