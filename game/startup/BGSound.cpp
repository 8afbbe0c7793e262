#include "game/startup/BGSound.h"

#include <nlohmann/json.hpp>

#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "engine/World.h"
#include "game/state/SettingsKeys.h"

namespace flycar {

void BGSound::Awake() {
  if (!BecomeSingleInstance(*this, instance)) return;
}

void BGSound::OnDestroy() {
  if (instance.get() == this) instance = nullptr;
}

bool BGSound::SoundOn() { return Settings::GetInt(keys::Sound) == 1; }

void BGSound::BGPlay() {
  if (SoundOn() && BackgroundSound && !BackgroundSound->IsPlaying()) BackgroundSound->Play();
}

void BGSound::BGStop() {
  if (BackgroundSound) BackgroundSound->Stop();
}

void BGSound::BTEffect() {
  if (SoundOn() && BTSound) BTSound->Play();
}

void BGSound::CheckPoinPlay() {
  if (SoundOn() && CheckPoint) CheckPoint->Play();
}

void BGSound::DumpState(nlohmann::json& out) const {
  out["instance"] = instance.get() == this;
  out["musicPlaying"] = BackgroundSound && BackgroundSound->IsPlaying();
  out["musicVolume"] = BackgroundSound ? BackgroundSound->volume : 0.0f;
}

}  // namespace flycar
