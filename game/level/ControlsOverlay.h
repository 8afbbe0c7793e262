#pragma once
#include <cstdint>

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "game/state/KeyBindings.h"

namespace flycar {

class Label;
class Node;

// The controls card: a compact panel listing the keyboard and gamepad controls as the player has
// bound them (written anew each time it opens). It opens by
// itself the first time a level starts (remembered in our own settings key), on F1 when no
// other overlay is up, and from a help button through Show(); any key, gamepad button or tap
// closes it, and does nothing else: the card is a modal overlay over a veil that takes every tap.
// The game's clock stands still while it shows (its own hold: a pause the player made, or an
// ad, keeps the clock stopped after the card closes).
class ControlsOverlay : public Component {
 public:
  FLYCAR_COMPONENT(ControlsOverlay)

  // Settings key: 1 once the card has opened by itself.
  static constexpr const char* kSeenKey = "ControlsCardSeen";

  // The card's screen (the veil with the card on it), shown and hidden, and its two cards: the
  // columns side by side, or one above the other in a portrait window.
  Ref<Node> panel;
  Ref<Node> wideCard, narrowCard;
  // A line of the card that shows bindings: its label and the actions it names (a second one
  // beside the first, or Count), keys or the gamepad.
  struct BoundLine {
    Ref<Label> label;
    Action first = Action::Count;
    Action second = Action::Count;
    bool pad = false;
  };
  std::vector<BoundLine> boundLines;
  // Writes the player's bindings on the card's lines.
  void WriteBindings();
  // Shows the card that suits the window's shape.
  void FitWindow();

  // Opens by itself at Start when the card has never been seen (the level's copy does).
  bool openOnFirstRun = false;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void DumpState(nlohmann::json& out) const override;

  // Opens and closes the card.
  void Show();
  void Hide();
  bool IsShown() const;

 private:
  // The frame the card opened in: the key or tap that opened it does not close it.
  std::uint64_t openedFrame_ = 0;
  bool closesOnOpeningFrame_ = false;  // opened by itself, not by a key or tap
};

// Builds a hidden controls card at the top of the interface, under `parent` (the canvas root
// when null), and returns its controller. Build it last so it draws above the rest.
ControlsOverlay& BuildControlsOverlay(Node* parent = nullptr);

}  // namespace flycar
