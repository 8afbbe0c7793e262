/*
 * Keeps each source's play state and position, with or without a sound device. Play registers the
 * source with the world's AudioSystem, which advances it each unpaused frame until Stop or the
 * clip's end takes it off the list again.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Listener.h"

namespace flycar {

void AudioSource::Play() {
  if (!clip) return;
  if (!IsActiveAndEnabled()) {
    Log::Warning("audio source on '{}' is disabled or inactive; it does not play", node().name());
    return;
  }
  time_ = 0.0;
  playing_ = true;
  ++playId_;
  AudioSystem::Ensure(world()).Playing(this);
}

void AudioSource::Stop() {
  if (!playing_) return;
  playing_ = false;
  time_ = 0.0;
  if (auto* s = world().GetSystem<AudioSystem>()) s->Stopped(this);
}

// Leaves out master volume and distance, which the device applies through the listener's gain and
// its distance model; including them here would apply them twice.
float AudioSource::GroupGain() const {
  const float groupVolume = group == AudioGroup::Music ? Audio::musicVolume : Audio::effectsVolume;
  return std::clamp(volume, 0.0f, 1.0f) * std::clamp(groupVolume, 0.0f, 1.0f);
}

float AudioSource::EffectiveVolume() const {
  if (!playing_ || Audio::paused) return 0.0f;
  float v = GroupGain() * std::clamp(Audio::masterVolume, 0.0f, 1.0f);
  if (spatial) {
    const Listener* l = Listener::Active();
    if (!l) return 0.0f;  // nobody hears a spatial sound without a listener
    const float d = glm::distance(l->node().position(), node().position());
    if (d > minDistance) {
      // The floor avoids dividing by zero when both distances are equal. With 5 and 150, a source
      // 77.5 away gets 1 - 72.5 / 145 = 0.5.
      const float span = std::max(maxDistance - minDistance, 0.001f);
      v *= std::clamp(1.0f - (d - minDistance) / span, 0.0f, 1.0f);
    }
  }
  return v;
}

void AudioSource::Advance(double seconds) {
  if (!playing_ || !clip) return;
  const double length = clip->Length();
  // A negative pitch holds the position still.
  time_ += seconds * std::max(0.0f, pitch);
  if (time_ < length) return;
  if (loop && length > 0.0) {
    // Keeps the overshoot so the loop stays in time: 1.25 s into a 1 s clip becomes 0.25.
    time_ = std::fmod(time_, length);
  } else {
    playing_ = false;
    time_ = 0.0;
    if (auto* s = world().GetSystem<AudioSystem>()) s->Stopped(this);
  }
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::DumpState(nlohmann::json& out) const {
  out["playing"] = playing_;
  out["clip"] = clip ? clip->name : "";
  out["volume"] = volume;
}

}  // namespace flycar
