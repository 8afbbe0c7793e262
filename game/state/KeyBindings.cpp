/*
 * Turns the player's keys and gamepad inputs into action values through one table of bindings per
 * action. Load starts from the defaults and overlays what the settings store holds, Current caches
 * that result, and Value and Pressed look up the action's cells and ask Input about them. Use
 * swaps the cached bindings without storing them, so a change that should outlast the run also
 * needs Save. The Action value is the index into each table here, which ties the enum's order to
 * the rows below.
 */
#include "game/state/KeyBindings.h"

#include <algorithm>
#include <optional>

#include "engine/Settings.h"
#include "game/state/StoredValue.h"

namespace flycar {
namespace {

// Places on the keyboard (USB HID usage ids, which SDL's scancodes are).
constexpr KeyPosition At(int scancode) { return static_cast<KeyPosition>(scancode); }
constexpr KeyPosition kNone = KeyPosition::None, kA = At(4), kD = At(7), kF = At(9), kH = At(11), kP = At(19),
                      kR = At(21), kS = At(22), kW = At(26), kEscape = At(41), kSpace = At(44), kRight = At(79),
                      kLeft = At(80), kDown = At(81), kUp = At(82);
// Highest scancode Load accepts; a stored 512 falls back to the default.
constexpr int kLastScancode = 511;

// PadInput shares PadButton's numbers and puts the triggers after them, so a button can be cast
// either way.
constexpr PadInput Pad(PadButton b) { return static_cast<PadInput>(b); }

struct ActionInfo {
  std::string_view id, label;
  KeyPosition key1, key2;
  PadInput pad;
};
// Rows are found by position and must stay in the order of Action; the id column becomes part of
// the settings key, so changing one orphans the bindings stored under it.
constexpr std::array<ActionInfo, KeyBindings::kActions> kInfo{{
    {"Gas", "GAS", kUp, kW, PadInput::RightTrigger},
    {"Brake", "BRAKE", kDown, kS, PadInput::LeftTrigger},
    {"Left", "LEFT", kLeft, kA, Pad(PadButton::DpadLeft)},
    {"Right", "RIGHT", kRight, kD, Pad(PadButton::DpadRight)},
    {"Booster", "BOOSTER", kSpace, kNone, Pad(PadButton::A)},
    {"Fly", "FLY", kF, kNone, Pad(PadButton::Y)},
    {"Gear", "GEAR", kR, kNone, Pad(PadButton::X)},
    {"Pause", "PAUSE", kEscape, kP, Pad(PadButton::Start)},
    {"Home", "HOME", kH, kNone, Pad(PadButton::B)},
    {"StickUp", "FLIGHT STICK UP", kUp, kW, Pad(PadButton::DpadUp)},
    {"StickDown", "FLIGHT STICK DOWN", kDown, kS, Pad(PadButton::DpadDown)},
    {"StickLeft", "FLIGHT STICK LEFT", kLeft, kA, Pad(PadButton::DpadLeft)},
    {"StickRight", "FLIGHT STICK RIGHT", kRight, kD, Pad(PadButton::DpadRight)},
}};

// This range test and the next need the four directions of each group to stay adjacent in Action.
bool IsDrivingDirection(Action a) { return a >= Action::Gas && a <= Action::Right; }
bool IsStickDirection(Action a) { return a >= Action::StickUp && a <= Action::StickRight; }
// Actions the player can want at the same moment.
bool UsedTogether(Action a, Action b) {
  // Gas and StickUp may both sit on the up arrow, but Gas and Booster on one key count as a clash.
  return !((IsDrivingDirection(a) && IsStickDirection(b)) || (IsStickDirection(a) && IsDrivingDirection(b)));
}

std::string StoreKey(Action action, std::string_view slot) {
  return "Bind_" + std::string(KeyBindings::Id(action)) + "_" + std::string(slot);
}

// The bindings in use and the store they were read from (a new store reads them again).
struct InUse {
  std::optional<KeyBindings> bindings;
  // Only compared with the current store's address to notice a change, never read through.
  const SettingsStore* from = nullptr;
};
InUse& Loaded() {
  static InUse inUse;
  return inUse;
}

}  // namespace

KeyBindings KeyBindings::Defaults() {
  KeyBindings b;
  for (int i = 0; i < kActions; ++i) {
    b.keys_[i] = {kInfo[i].key1, kInfo[i].key2};
    b.pads_[i] = kInfo[i].pad;
  }
  return b;
}

KeyBindings KeyBindings::Load() {
  // Filling in the defaults first gives each cell its own fallback for the reads below.
  KeyBindings b = Defaults();
  for (int i = 0; i < kActions; ++i) {
    const auto a = static_cast<Action>(i);
    for (int slot = 0; slot < kKeySlots; ++slot) {
      const int fallback = static_cast<int>(b.keys_[i][slot]);
      // A stored 0 is within range and means an emptied slot, so a key the player removed does not
      // come back as the default.
      b.keys_[i][slot] = At(StoredValue::Number(StoreKey(a, slot == 0 ? "Key1" : "Key2"), 0, kLastScancode, fallback));
    }
    // The range starts at -1 so that an action left without a gamepad input survives a reload.
    const int pad = StoredValue::Number(StoreKey(a, "Pad"), -1, static_cast<int>(PadInput::RightTrigger),
                                        static_cast<int>(b.pads_[i]));
    b.pads_[i] = static_cast<PadInput>(pad);
  }
  return b;
}

void KeyBindings::Save() const {
  for (int i = 0; i < kActions; ++i) {
    const auto a = static_cast<Action>(i);
    Settings::SetInt(StoreKey(a, "Key1"), static_cast<int>(keys_[i][0]));
    Settings::SetInt(StoreKey(a, "Key2"), static_cast<int>(keys_[i][1]));
    Settings::SetInt(StoreKey(a, "Pad"), static_cast<int>(pads_[i]));
  }
}

const KeyBindings& KeyBindings::Current() {
  InUse& in = Loaded();
  if (!in.bindings || in.from != Settings::Current()) {
    in.bindings = Load();
    in.from = Settings::Current();
  }
  return *in.bindings;
}

void KeyBindings::Use(const KeyBindings& bindings) {
  // The store is noted along with the bindings; otherwise the next Current could see a different
  // store and load over them.
  Loaded().bindings = bindings;
  Loaded().from = Settings::Current();
}

bool KeyBindings::Conflicts(Action action, int cell) const {
  const int i = Index(action);
  for (int j = 0; j < kActions; ++j) {
    if (j == i || !UsedTogether(action, static_cast<Action>(j))) continue;
    // Cell 2 equals kKeySlots and stands for the gamepad input. Two actions that both have none do
    // not clash.
    if ((cell < 0 || cell == kKeySlots) && pads_[i] != PadInput::None && pads_[i] == pads_[j]) return true;
    for (int slot = 0; slot < kKeySlots; ++slot) {
      const KeyPosition k = keys_[i][slot];
      // The key is looked for in both slots of the other action, so a first key can clash with a
      // second key.
      if ((cell < 0 || cell == slot) && k != kNone && std::find(keys_[j].begin(), keys_[j].end(), k) != keys_[j].end())
        return true;
    }
  }
  return false;
}

float KeyBindings::Value(Action action) const {
  const int i = Index(action);
  // A held key wins over the gamepad: with the trigger half pulled the result is still 1.
  for (KeyPosition k : keys_[i])
    if (k != kNone && Input::GetKeyAt(k)) return 1.0f;
  switch (pads_[i]) {
    case PadInput::None: return 0.0f;
    case PadInput::LeftTrigger: return Input::Trigger(false);
    case PadInput::RightTrigger: return Input::Trigger(true);
    default: return Input::GetPadButton(static_cast<PadButton>(pads_[i])) ? 1.0f : 0.0f;
  }
}

bool KeyBindings::Pressed(Action action) const {
  const int i = Index(action);
  // Each key is tested on its own, so the second key going down counts even while the first is
  // held.
  for (KeyPosition k : keys_[i])
    if (k != kNone && Input::GetKeyDownAt(k)) return true;
  switch (pads_[i]) {
    case PadInput::None: return false;
    case PadInput::LeftTrigger: return Input::TriggerDown(false);
    case PadInput::RightTrigger: return Input::TriggerDown(true);
    default: return Input::GetPadButtonDown(static_cast<PadButton>(pads_[i]));
  }
}

std::string_view KeyBindings::Id(Action action) { return kInfo[Index(action)].id; }
std::string_view KeyBindings::Label(Action action) { return kInfo[Index(action)].label; }

std::string KeyBindings::KeyName(KeyPosition key) {
  if (key == kNone) return "-";
  const std::string name = Input::KeyNameAt(key);
  // A key the layout has no name for is shown by its number, such as "#200".
  return name.empty() ? "#" + std::to_string(static_cast<int>(key)) : name;
}

std::string_view KeyBindings::PadName(PadInput pad) {
  // Indexed by the PadInput value: the buttons take 0 to 14, then LT is 15 and RT 16.
  static constexpr std::array<std::string_view, static_cast<int>(PadInput::RightTrigger) + 1> kNames{
      "A", "B", "X", "Y", "BACK", "GUIDE", "START", "LS", "RS", "LB", "RB",
      "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT", "LT", "RT"};
  const int i = static_cast<int>(pad);
  // None is -1 and fails the lower bound, which gives the dash.
  return i >= 0 && i < static_cast<int>(kNames.size()) ? kNames[i] : "-";
}

}  // namespace flycar
