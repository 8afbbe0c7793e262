#include "game/vehicle/EngineHum.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {

void EngineHum::Start() {
  controller_ = node().GetComponent<VehicleController>();
  car_ = node().GetComponent<DriveMe>();
  AudioSource* source = node().GetComponent<AudioSource>();
  if (!source) source = &node().AddComponent<AudioSource>();
  static const std::shared_ptr<const AudioClip> hum = Synth::EngineHum();
  source->clip = hum;
  source->loop = true;
  source->spatial = true;
  source->minDistance = 6.0f;
  source->maxDistance = 120.0f;
  source_ = *source;
  Update();
  source->Play();
}

void EngineHum::OnEnable() {
  // The car coming back (a level start, a continue) starts its engine sound again.
  if (source_ && !source_->IsPlaying() && source_->IsActiveAndEnabled()) source_->Play();
}

void EngineHum::Update() {
  if (!source_) return;
  const float kmh = controller_ ? controller_->speed() : 0.0f;
  const bool flying = car_ && car_->IsFlyCar;
  const bool running = controller_ && controller_->engineRunning();
  const float pitch = std::min(maxPitch, idlePitch + pitchPerKmh * kmh);
  source_->pitch = flying ? pitch * 1.5f : pitch;
  source_->volume = flying || running ? volume : volume * 0.3f;
}

}  // namespace flycar
