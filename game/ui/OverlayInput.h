#pragma once
#include <array>
#include <cstdint>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Ref.h"
#include "game/ui/NavigationKeys.h"

namespace flycar {

class ModalOverlay;
class Node;

// Who gets the player's keys, gamepad and taps this frame: the modal overlay on top when the
// frame's input is first asked for, or the screen beneath when none is up. The decision holds
// for the whole frame, so a key that opens or closes an overlay acts only once. The component
// drives that overlay from the keys (arrows, d-pad or stick move its focus; Enter or A presses
// the focused button; Esc or B its back button; its shortcuts their buttons) and draws the
// focus frame above everything, ads included. One lives in each scene that has overlays,
// created before the scene's own controls.
class OverlayInput : public Component {
 public:
  FLYCAR_COMPONENT(OverlayInput)

  // Drawn around the overlay's focused button, on a canvas above every other.
  Ref<Node> focusFrame;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void LateUpdate() override;

  // The overlay that owns this frame's input, or null: the screen beneath has it.
  static ModalOverlay* Owner();

  // Canvas order of the focus frame: above the full-screen ads.
  static constexpr int kFocusCanvasOrder = 1100;

 private:
  ModalOverlay* Decide();

  static inline Ref<OverlayInput> instance_;
  NavigationKeys keys_;
  std::array<bool, static_cast<std::size_t>(PadButton::Count)> padWasDown_{};
  Ref<ModalOverlay> owner_;
  std::uint64_t decidedFrame_ = 0;
  bool decided_ = false;
};

// Builds the scene's overlay input with its focus frame; build it before the scene's controls.
OverlayInput& BuildOverlayInput();

}  // namespace flycar
