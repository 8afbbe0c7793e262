#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace flycar {

// Reads one of the player's choices from the settings store, checked: a value that is absent
// reads as the default; one of the wrong type or outside what the choice allows (a damaged
// store, an edit by hand, an older game's value) also reads as the default, with a line in the
// log naming the key, what it held and what is used instead.
class StoredValue {
 public:
  // A whole number from `min` to `max` (percentages, scancodes).
  static int Number(std::string_view key, int min, int max, int fallback);
  // One of the numbers given (a frame cap of 30, 60, 120, 144 or 0).
  static int OneOf(std::string_view key, std::initializer_list<int> allowed, int fallback);
  // A switch stored as 0 or 1.
  static bool Switch(std::string_view key, bool fallback);
  // One of the texts given (a quality preset, a language).
  static std::string Text(std::string_view key, std::initializer_list<std::string_view> allowed,
                          std::string_view fallback);
};

}  // namespace flycar
