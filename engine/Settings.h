#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace flycar {

class SettingsStore;

// The game's settings store through static calls, on the store the executable (or a test) opened.
// With no store open, reads give 0 and "" and writes are dropped with an error line. Each write
// says whether the value was saved; a change of several keys that must land together goes
// through a SettingsTransaction instead.
class Settings {
 public:
  static std::int32_t GetInt(std::string_view key);
  static bool SetInt(std::string_view key, std::int32_t value);
  static std::string GetString(std::string_view key);
  static bool SetString(std::string_view key, std::string_view value);

  // The store the calls use (not owned); nullptr to detach.
  static void Use(SettingsStore* store);
  static SettingsStore* Current();
};

}  // namespace flycar
