/*
 * Reads the sound switch and the two volume percentages from the settings store and writes them to
 * the audio engine as factors from 0 to 1. It must be called again after a setting changes, since
 * nothing here watches the store.
 */
#include "game/state/SoundVolumes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/audio/Audio.h"
#include "game/state/SettingsKeys.h"

namespace flycar {
namespace {

constexpr int kFullVolume = 100;

// The stored percentage, or full volume when it is absent or unusable (reported once per value).
int Percent(std::string_view key) {
  const SettingsStore* store = Settings::Current();
  // Reads the store directly because Settings::GetInt gives 0 for an absent key, which would mean
  // silence instead of full volume.
  const auto value = store ? store->Get(key) : std::nullopt;
  if (!value) return kFullVolume;
  const auto* number = std::get_if<std::int32_t>(&*value);
  if (number && *number >= 0 && *number <= 100) return *number;
  const std::string shown = number ? std::to_string(*number) : "\"" + std::get<std::string>(*value) + "\"";
  Log::Warning("settings: {} reads {}, not a whole number from 0 to 100; using {}", key, shown, kFullVolume);
  return kFullVolume;
}

}  // namespace

void ApplySoundVolumes() {
  const bool on = Settings::GetInt(keys::Sound) == 1;
  // A stored 45 becomes 0.45; with the switch off the percentage is not even read.
  Audio::musicVolume = on ? Percent(keys::MusicVolume) / 100.0f : 0.0f;
  Audio::effectsVolume = on ? Percent(keys::EffectsVolume) / 100.0f : 0.0f;
}

}  // namespace flycar
