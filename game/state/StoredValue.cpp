/*
 * Checks stored choices before the game uses them. Each reader fetches the raw value through
 * Stored, returns the fallback silently when there is none, and returns the value if its type and
 * content fit. Anything else goes through Rejected, which logs it and hands back the fallback. The
 * store itself is not corrected, so a bad value is met again at the next read.
 */
#include "game/state/StoredValue.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"

namespace flycar {
namespace {

// Having no settings store gives the same empty result as an absent key.
std::optional<SettingsStore::Value> Stored(std::string_view key) {
  const SettingsStore* store = Settings::Current();
  return store ? store->Get(key) : std::nullopt;
}

// Texts are quoted so that the log tells the text "5" from the number 5.
std::string Shown(const SettingsStore::Value& value) {
  if (const auto* n = std::get_if<std::int32_t>(&value)) return std::to_string(*n);
  return "\"" + std::get<std::string>(value) + "\"";
}

// T is the type of the fallback; a text fallback is quoted in the log, a number is not.
template <class T>
T Rejected(std::string_view key, const SettingsStore::Value& value, std::string_view wanted, const T& fallback) {
  if constexpr (std::is_same_v<T, std::string>)
    Log::Warning("settings: {} reads {}, not {}; using \"{}\"", key, Shown(value), wanted, fallback);
  else
    Log::Warning("settings: {} reads {}, not {}; using {}", key, Shown(value), wanted, fallback);
  return fallback;
}

}  // namespace

int StoredValue::Number(std::string_view key, int min, int max, int fallback) {
  const auto value = Stored(key);
  if (!value) return fallback;
  const auto* n = std::get_if<std::int32_t>(&*value);
  // Only the stored number is held to the range; the fallback is returned as the caller gave it.
  if (n && *n >= min && *n <= max) return *n;
  return Rejected(key, *value, "a whole number from " + std::to_string(min) + " to " + std::to_string(max), fallback);
}

int StoredValue::OneOf(std::string_view key, std::initializer_list<int> allowed, int fallback) {
  const auto value = Stored(key);
  if (!value) return fallback;
  const auto* n = std::get_if<std::int32_t>(&*value);
  if (n && std::find(allowed.begin(), allowed.end(), *n) != allowed.end()) return *n;
  std::string wanted = "one of";
  for (int a : allowed) wanted += " " + std::to_string(a);
  return Rejected(key, *value, wanted, fallback);
}

bool StoredValue::Switch(std::string_view key, bool fallback) {
  // A stored 2 is rejected by Number, so with a fallback of true it reads as 1 and gives true.
  return Number(key, 0, 1, fallback ? 1 : 0) == 1;
}

std::string StoredValue::Text(std::string_view key, std::initializer_list<std::string_view> allowed,
                              std::string_view fallback) {
  const auto value = Stored(key);
  if (!value) return std::string(fallback);
  const auto* text = std::get_if<std::string>(&*value);
  // The match is exact, including case: "EN" does not pass for "en".
  if (text && std::find(allowed.begin(), allowed.end(), *text) != allowed.end()) return *text;
  std::string wanted = "one of";
  for (std::string_view a : allowed) wanted += " \"" + std::string(a) + "\"";
  return Rejected(key, *value, wanted, std::string(fallback));
}

}  // namespace flycar
