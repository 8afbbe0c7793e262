#include "game/vehicle/EngineHum.h"

#include <algorithm>
#include <future>

#include "engine/Node.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {

namespace {
// Synthesised on a worker thread from the first call of PrepareClip (or a car's start) on.
std::shared_future<std::shared_ptr<const AudioClip>>& PendingHum() {
  static std::shared_future<std::shared_ptr<const AudioClip>> pending =
      std::async(std::launch::async, []() -> std::shared_ptr<const AudioClip> { return Synth::EngineHum(); }).share();
  return pending;
}
}  // namespace

void EngineHum::PrepareClip() { PendingHum(); }

void EngineHum::Start() {
  controller_ = node().GetComponent<VehicleController>();
  car_ = node().GetComponent<DriveMe>();
  AudioSource* source = node().GetComponent<AudioSource>();
  if (!source) source = &node().AddComponent<AudioSource>();
  source->clip = PendingHum().get();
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
  const bool flying = car_ && car_->IsFlyCar;
  const bool running = controller_ && controller_->engineRunning();
  const float revs = controller_ ? controller_->engineRevs() : 0.0f;
  const float throttle = controller_ ? std::clamp(controller_->input.throttle, 0.0f, 1.0f) : 0.0f;
  const float pitch = idlePitch + (redlinePitch - idlePitch) * revs;
  // In flight the fans carry the note: high, and a little higher the faster the car flies.
  const float kmh = controller_ ? controller_->speed() : 0.0f;
  source_->pitch = flying ? redlinePitch * (0.8f + 0.2f * std::min(1.0f, kmh / 100.0f)) : pitch;
  if (flying) source_->volume = volume * 0.6f;
  else if (running) source_->volume = idleVolume + (volume - idleVolume) * throttle;
  else source_->volume = idleVolume * 0.3f;
}

}  // namespace flycar
