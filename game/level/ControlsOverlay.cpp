#include "game/level/ControlsOverlay.h"

#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/state/ClockHolds.h"
#include "game/state/KeyBindings.h"
#include "game/ui/BTScale.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/OverlayInput.h"
#include "game/ui/UiKit.h"

namespace flycar {
namespace {

// A line of the card: the keys or gamepad inputs bound to one or two actions (or a fixed text
// for what cannot be rebound), and what they do.
struct Line {
  Action first = Action::Count;   // Count: the fixed text
  Action second = Action::Count;  // a second action shown beside the first (steering)
  const char* fixed = "";
  const char* action = "";
};

const Line kKeyboard[] = {
    {Action::Gas, Action::Count, "", "gas  -  flying: nose up"},
    {Action::Brake, Action::Count, "", "brake, reverse  -  flying: nose down"},
    {Action::Left, Action::Right, "", "steer  -  flying: turn"},
    {Action::Fly, Action::Count, "", "fly on / off (lifts off at 45 km/h)"},
    {Action::Booster, Action::Count, "", "booster"},
    {Action::Gear, Action::Count, "", "gear: drive / reverse"},
    {Action::Pause, Action::Count, "", "pause and resume"},
    {Action::Count, Action::Count, "F11 / Alt+Enter", "full screen"},
    {Action::Count, Action::Count, "F1", "this card"},
};

const Line kGamepad[] = {
    {Action::Count, Action::Count, "Left stick", "drive and steer  -  flying: steer"},
    {Action::Gas, Action::Brake, "", "gas / brake"},
    {Action::Booster, Action::Count, "", "booster"},
    {Action::Fly, Action::Count, "", "fly"},
    {Action::Gear, Action::Count, "", "gear"},
    {Action::Pause, Action::Count, "", "pause"},
};

// An action's keys as the settings screen names them (by their place on the keyboard, as the
// player's layout prints them), or its gamepad input.
std::string KeysOf(const KeyBindings& b, Action action) {
  std::string names;
  for (int slot = 0; slot < KeyBindings::kKeySlots; ++slot) {
    if (b.key(action, slot) == KeyPosition::None) continue;
    if (!names.empty()) names += " / ";
    names += KeyBindings::KeyName(b.key(action, slot));
  }
  return names.empty() ? KeyBindings::KeyName(KeyPosition::None) : names;
}

constexpr float kRow = 30.0f;

// A column of the card: its title and lines from `top` (design units below the card's top edge)
// at `x`, the keys in the first `keyWidth` of its `width`.
template <typename Lines>
void Column(ControlsOverlay& overlay, const ui::Design& card, const char* name, const char* title, const Lines& lines,
            bool pad, float top, float x, float keyWidth, float width) {
  const float columnHeight = 40.0f + kRow * static_cast<float>(std::size(lines));
  const ui::Design column = ui::At(card, name, {x + width / 2, card.size.y - top - columnHeight / 2},
                                   {width, columnHeight});
  auto left = [&](const char* node, const std::string& text, float from, float w, float y, float h, float font,
                  glm::vec4 color) -> Label& {
    Label& label = ui::DText(column, node, text, {from + w / 2, y}, {w, h}, font, color).Get<Label>();
    label.alignment = TextAlign::Left;
    return label;
  };
  left("Title", title, 0.0f, width, columnHeight - 4.0f - 17.0f, 34.0f, 24.0f, glm::vec4(1.0f, 0.83f, 0.2f, 1.0f));
  for (int i = 0; i < static_cast<int>(std::size(lines)); ++i) {
    const Line& line = lines[i];
    const float y = columnHeight - 40.0f - kRow * static_cast<float>(i) - kRow / 2;
    const bool bound = line.first != Action::Count;
    Label& keys = left(bound ? "BoundKeys" : "Keys", bound ? "" : line.fixed, 0.0f, keyWidth, y, kRow, 18.0f,
                       glm::vec4(1.0f));
    if (bound) overlay.boundLines.push_back({keys, line.first, line.second, pad});
    left("Action", line.action, keyWidth, width - keyWidth, y, kRow, 17.0f, glm::vec4(0.9f, 0.95f, 1.0f, 1.0f));
  }
}

// The card, wide (the columns side by side) or narrow (one above the other, for a portrait
// window); both carry the name "controlsCard", and the one that suits the window shows.
Node& Card(ControlsOverlay& overlay, Node& screen, bool narrow) {
  const glm::vec2 size = narrow ? glm::vec2(540.0f, 690.0f) : glm::vec2(1000.0f, 390.0f);
  const ui::Design card = ui::CardArea(screen, "controlsCard", size, true);
  auto& face = card.node->AddComponent<Panel>(glm::vec4(0.04f, 0.07f, 0.12f, 0.88f));
  face.borderColor = glm::vec4(0.3f, 0.85f, 1.0f, 0.9f);
  auto& details = card.node->AddComponent<PixelScale>();
  details.parentsize = card.screen;
  details.realcornerradius = 18.0f;
  details.realborderwidth = 2.0f;
  details.Apply(BTScale::Factor(*card.screen));
  ui::DText(card, "Title", "CONTROLS", {size.x / 2, size.y - 34.0f}, {300.0f, 44.0f}, 32.0f);
  if (narrow) {
    Column(overlay, card, "Keyboard", "KEYBOARD", kKeyboard, false, 60.0f, 20.0f, 200.0f, 500.0f);
    Column(overlay, card, "Gamepad", "GAMEPAD", kGamepad, true, 380.0f, 20.0f, 200.0f, 500.0f);
  } else {
    Column(overlay, card, "Keyboard", "KEYBOARD", kKeyboard, false, 60.0f, 28.0f, 185.0f, 480.0f);
    Column(overlay, card, "Gamepad", "GAMEPAD", kGamepad, true, 60.0f, 540.0f, 135.0f, 440.0f);
  }
  const glm::vec2 hintAt = narrow ? glm::vec2(size.x / 2, 36.0f) : glm::vec2(744.0f, 44.0f);
  Label& hint = ui::DText(card, "Hint", "Any key or tap to play  -  F1 shows this again", hintAt,
                          {narrow ? 500.0f : 440.0f, 28.0f}, 17.0f, glm::vec4(0.75f, 0.8f, 0.85f, 1.0f))
                    .Get<Label>();
  hint.alignment = narrow ? TextAlign::Center : TextAlign::Right;
  return *card.node;
}

}  // namespace

void ControlsOverlay::Start() {
  if (!openOnFirstRun || Settings::GetInt(kSeenKey) != 0) return;
  Settings::SetInt(kSeenKey, 1);
  Show();
  closesOnOpeningFrame_ = true;  // no key or tap opened it: the first one closes it
}

void ControlsOverlay::Update() {
  const ModalOverlay* owner = OverlayInput::Owner();
  FitWindow();
  if (!IsShown()) {
    if (!owner && Input::GetKeyDown(Key::F1)) Show();
    return;
  }
  if (owner != panel->GetComponent<ModalOverlay>()) return;  // an ad over the card has the input
  if (Time::frame == openedFrame_ && !closesOnOpeningFrame_) return;
  bool tapped = false;
  for (const Pointer& p : Input::Pointers()) tapped |= p.pressed;
  if (tapped || Input::AnyKeyDown() || Input::AnyPadButtonDown()) Hide();
}

void ControlsOverlay::WriteBindings() {
  const KeyBindings& b = KeyBindings::Current();
  auto names = [&b](Action action, bool pad) {
    return pad ? std::string(KeyBindings::PadName(b.pad(action))) : KeysOf(b, action);
  };
  // Key and button names as the keyboard and the gamepad print them, in no language.
  for (const BoundLine& line : boundLines) {
    if (!line.label) continue;
    std::string text = names(line.first, line.pad);
    if (line.second != Action::Count) text += (line.pad ? " / " : "   ") + names(line.second, line.pad);
    line.label->SetText(text);
  }
}

void ControlsOverlay::FitWindow() {
  const glm::vec2 canvas = Ui::CanvasSize();
  const bool narrow = canvas.y > canvas.x;
  if (wideCard) wideCard->SetActive(!narrow);
  if (narrowCard) narrowCard->SetActive(narrow);
}

void ControlsOverlay::Show() {
  if (!panel) return;
  WriteBindings();  // the player may have rebound a key since
  FitWindow();
  panel->SetActive(true);
  Time::Hold(clock_hold::kControlsCard);
  openedFrame_ = Time::frame;
  closesOnOpeningFrame_ = false;
}

void ControlsOverlay::Hide() {
  if (panel) panel->SetActive(false);
  Time::Release(clock_hold::kControlsCard);
}

void ControlsOverlay::OnDestroy() {
  if (IsShown()) Time::Release(clock_hold::kControlsCard);
}

bool ControlsOverlay::IsShown() const { return panel && panel->ActiveInHierarchy(); }

void ControlsOverlay::DumpState(nlohmann::json& out) const { out["shown"] = IsShown(); }

ControlsOverlay& BuildControlsOverlay(Node* parent) {
  Node& root = ui::Fill(parent, "ControlsOverlay");
  auto& overlay = root.AddComponent<ControlsOverlay>();
  // The veil takes every tap while the card shows: a tap closes the card and presses nothing
  // beneath (the fly and booster buttons, the pedals, the menu's PLAY).
  Node& screen = ui::Fill(&root, "controlsScreen");
  screen.AddComponent<Panel>(glm::vec4(0.0f, 0.0f, 0.0f, 0.3f));
  screen.AddComponent<ModalOverlay>();

  overlay.wideCard = Card(overlay, screen, false);
  overlay.narrowCard = Card(overlay, screen, true);
  overlay.WriteBindings();
  overlay.FitWindow();
  overlay.panel = screen;
  screen.SetActive(false);
  return overlay;
}

}  // namespace flycar
