/*
 * Plays the music and the short effects through separate audio sources, testing the stored sound
 * switch before each start; stopping the music skips that test. A source reference may be null,
 * and the call then plays nothing. Starting or stopping the music also reapplies the volumes.
 */
#include "game/startup/BGSound.h"

#include <nlohmann/json.hpp>

#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "game/state/SettingsKeys.h"
#include "game/state/SoundVolumes.h"

namespace flycar {

void BGSound::Awake() {
  // A copy that loses the claim leaves here, so only the instance applies the volumes at this
  // point.
  if (!BecomeSingleInstance(*this, instance)) return;
  ApplySoundVolumes();
}

void BGSound::OnDestroy() {
  // A destroyed duplicate passes through here too; the comparison keeps it from clearing the live
  // instance.
  if (instance.get() == this) instance = nullptr;
}

bool BGSound::SoundOn() { return Settings::GetInt(keys::Sound) == 1; }

void BGSound::BGPlay() {
  ApplySoundVolumes();  // the sound switch may just have changed
  if (SoundOn() && BackgroundSound && !BackgroundSound->IsPlaying()) BackgroundSound->Play();
}

void BGSound::BGStop() {
  ApplySoundVolumes();
  if (BackgroundSound) BackgroundSound->Stop();
}

void BGSound::BTEffect() {
  if (SoundOn() && BTSound) BTSound->Play();
}

void BGSound::FocusEffect() {
  // Not under a pause or an ad (the audio stands still there): a tick kept would sound late.
  if (SoundOn() && FocusSound && !Audio::paused) FocusSound->Play();
}

void BGSound::CheckPoinPlay() {
  if (SoundOn() && CheckPoint) CheckPoint->Play();
}

BGSound* BGSound::OnForSound(const World& world) {
  Node* sound = world.Find("ForSound");
  return sound ? sound->GetComponent<BGSound>() : nullptr;
}

void BGSound::PlayEffect(const std::shared_ptr<const AudioClip>& clip) {
  if (!SoundOn() || !Effect || !clip) return;
  // Clips passed here share one source, so each replaces the clip set before it.
  Effect->clip = clip;
  Effect->Play();
}

void BGSound::Play(Jingle jingle) {
  // Both clips are obtained on the first call and kept for later ones.
  static const std::shared_ptr<const AudioClip> purchase = Synth::Purchase(), continued = Synth::Continue();
  PlayEffect(jingle == Jingle::Purchase ? purchase : continued);
}

void BGSound::DumpState(nlohmann::json& out) const {
  out["instance"] = instance.get() == this;
  out["musicPlaying"] = BackgroundSound && BackgroundSound->IsPlaying();
  out["musicVolume"] = BackgroundSound ? BackgroundSound->volume : 0.0f;
}

}  // namespace flycar
