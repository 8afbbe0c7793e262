#include "game/state/SoundVolumes.h"

#include <string_view>

#include "engine/Settings.h"
#include "engine/audio/Audio.h"
#include "game/state/SettingsKeys.h"
#include "game/state/StoredValue.h"

namespace flycar {
namespace {

constexpr int kFullVolume = 100;

int Percent(std::string_view key) { return StoredValue::Number(key, 0, 100, kFullVolume); }

}  // namespace

void ApplySoundVolumes() {
  const bool on = Settings::GetInt(keys::Sound) == 1;
  Audio::musicVolume = on ? Percent(keys::MusicVolume) / 100.0f : 0.0f;
  Audio::effectsVolume = on ? Percent(keys::EffectsVolume) / 100.0f : 0.0f;
}

}  // namespace flycar
