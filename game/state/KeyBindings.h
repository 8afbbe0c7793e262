#pragma once
#include <array>
#include <string>
#include <string_view>

#include "engine/Input.h"

namespace flycar {

// The player's actions that keys and gamepad buttons trigger.
enum class Action { Gas, Brake, Left, Right, Booster, Fly, Gear, Pause, Home, StickUp, StickDown, StickLeft,
                    StickRight, Count };

// A gamepad input an action can be bound to: a button, or one of the two triggers.
enum class PadInput : int { None = -1, LeftTrigger = static_cast<int>(PadButton::Count), RightTrigger };

// Which key and gamepad input trigger each action. Keys are kept by their place on the keyboard
// (scancodes), two per action, so a binding stays on the same key whatever the layout prints on
// it; each action has one gamepad input. Stored in the settings as "Bind_<Action>_Key1",
// "Bind_<Action>_Key2" (scancodes, 0 for none) and "Bind_<Action>_Pad" (a PadButton, 15 the
// left trigger, 16 the right one, -1 none); a key absent or out of range reads its default.
// The gamepad's left stick always drives and moves the flight stick besides.
class KeyBindings {
 public:
  static constexpr int kKeySlots = 2;
  static constexpr int kActions = static_cast<int>(Action::Count);

  // The bindings the game ships with: arrows or W/A/S/D (by place), Space booster, F fly, R
  // gear, Esc or P pause, H home; triggers gas and brake, d-pad, A booster, Y fly, X gear,
  // Start pause, B home. The flight stick's directions share the driving keys.
  static KeyBindings Defaults();
  // The stored bindings; Save writes every key.
  static KeyBindings Load();
  void Save() const;

  // The bindings the game reads (loaded at first use and whenever the settings store changes);
  // Use replaces them.
  static const KeyBindings& Current();
  static void Use(const KeyBindings& bindings);

  KeyPosition key(Action action, int slot) const { return keys_[Index(action)][slot]; }
  PadInput pad(Action action) const { return pads_[Index(action)]; }
  void SetKey(Action action, int slot, KeyPosition key) { keys_[Index(action)][slot] = key; }
  void SetPad(Action action, PadInput pad) { pads_[Index(action)] = pad; }

  // Whether another action that can be used at the same time shares one of this action's keys
  // or its gamepad input (cell 0 or 1: that key, 2: the gamepad input, -1: any). The driving
  // directions and the flight stick's directions never count against each other (the car
  // drives or flies, never both).
  bool Conflicts(Action action, int cell = -1) const;

  // Held now: 0..1 (a trigger's pull, else 0 or 1). Pressed: went down this frame.
  float Value(Action action) const;
  bool Held(Action action) const { return Value(action) > 0.0f; }
  bool Pressed(Action action) const;

  // Names for the settings screen and the settings keys.
  static std::string_view Id(Action action);     // "Gas", "StickUp", ...
  static std::string_view Label(Action action);  // "GAS", "FLIGHT STICK UP", ...
  static std::string KeyName(KeyPosition key);   // as the layout prints it; "-" for none
  static std::string_view PadName(PadInput pad); // "A", "RT", "D-PAD LEFT", "-"

  bool operator==(const KeyBindings&) const = default;

 private:
  static int Index(Action action) { return static_cast<int>(action); }
  std::array<std::array<KeyPosition, kKeySlots>, kActions> keys_{};
  std::array<PadInput, kActions> pads_{};
};

}  // namespace flycar
