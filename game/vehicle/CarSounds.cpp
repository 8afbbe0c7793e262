#include "game/vehicle/CarSounds.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

// The clips, made once and shared by the cars.
struct Clips {
  std::shared_ptr<const AudioClip> impact = Synth::Impact(), boosterStart = Synth::BoosterStart(),
                                   boosterLoop = Synth::BoosterLoop(), arm = Synth::Arm(), takeOff = Synth::TakeOff(),
                                   jets = Synth::JetLoop(), landing = Synth::Landing(),
                                   crashLanding = Synth::CrashLanding(), gear = Synth::GearShift();
};
// Synthesised on a worker thread from the first call of PrepareClips (or a car's start) on.
std::shared_future<Clips>& PendingClips() {
  static std::shared_future<Clips> pending = std::async(std::launch::async, [] { return Clips{}; }).share();
  return pending;
}
const Clips& TheClips() { return PendingClips().get(); }

AudioSource& Voice(Node& parent, const char* name, bool loop) {
  auto& s = parent.CreateChild(name).AddComponent<AudioSource>();
  s.loop = loop;
  s.spatial = true;
  s.minDistance = 6.0f;
  s.maxDistance = 150.0f;
  return s;
}

bool Tagged(const Collider* collider, std::string_view tag) { return collider && collider->node().CompareTag(tag); }

}  // namespace

void CarSounds::PrepareClips() { PendingClips(); }

void CarSounds::Start() {
  car_ = node().GetComponent<DriveMe>();
  controller_ = node().GetComponent<VehicleController>();
  const Clips& clips = TheClips();
  Node& voices = node().CreateChild("CarSounds");
  const char* names[3] = {"Once0", "Once1", "Once2"};
  for (int i = 0; i < 3; ++i) once_[i] = Voice(voices, names[i], false);
  AudioSource& booster = Voice(voices, "BoosterBurn", true);
  booster.clip = clips.boosterLoop;
  booster.volume = 0.55f;
  boosterLoop_ = booster;
  AudioSource& jets = Voice(voices, "Jets", true);
  jets.clip = clips.jets;
  jets.volume = 0.5f;
  jets_ = jets;
  if (car_) {
    boosting_ = car_->Booster;
    armed_ = car_->IsFan;
    flying_ = car_->IsFlyCar;
  }
  if (controller_) gear_ = controller_->gear();
}

void CarSounds::Once(const std::shared_ptr<const AudioClip>& clip, float volume) {
  const Ref<AudioSource>& voice = once_[nextOnce_];
  nextOnce_ = (nextOnce_ + 1) % 3;
  if (!voice || !voice->IsActiveAndEnabled()) return;
  voice->clip = clip;
  voice->volume = std::clamp(volume, 0.0f, 1.0f);
  voice->Play();
}

void CarSounds::Keep(const Ref<AudioSource>& loop, bool on) {
  if (!loop || !loop->IsActiveAndEnabled()) return;
  if (on && !loop->IsPlaying()) loop->Play();
  else if (!on && loop->IsPlaying()) loop->Stop();
}

void CarSounds::Update() {
  if (!car_) return;
  const Clips& clips = TheClips();
  const DriveMe& car = *car_;
  if (car.Booster && !boosting_) Once(clips.boosterStart, 0.8f);
  if (car.IsFan && !armed_ && !car.IsFlyCar) Once(clips.arm, 0.6f);
  if (car.IsFlyCar && !flying_) Once(clips.takeOff, 0.85f);
  if (!car.IsFlyCar && flying_ && !crashLanded_) Once(clips.landing, 1.0f);
  boosting_ = car.Booster;
  armed_ = car.IsFan;
  flying_ = car.IsFlyCar;
  crashLanded_ = false;
  Keep(boosterLoop_, boosting_);
  Keep(jets_, flying_);
  if (controller_) {
    const int gear = controller_->gear();
    // The player's reverse switch is a firm clunk; the automatic gears a soft one.
    if (gear != gear_) Once(clips.gear, gear < 0 || gear_ < 0 ? 0.7f : 0.3f);
    gear_ = gear;
    if (jets_) jets_->pitch = 0.9f + std::min(0.5f, controller_->speed() / 200.0f);
  }
}

void CarSounds::OnDisable() {
  // The car is gone (destroyed, or the level ended): its loops stop with it.
  Keep(boosterLoop_, false);
  Keep(jets_, false);
}

void CarSounds::OnContact(const Contact& contact) {
  if (contact.points.empty()) return;
  const glm::vec3 normal = contact.points.front().normal;
  const float into = std::abs(glm::dot(contact.relativeVelocity, normal));
  const bool ground = Tagged(contact.collider, "Road");
  const Clips& clips = TheClips();
  // A flying car that meets the city or the road comes down hard.
  if (flying_ && car_ && !car_->IsFlyCar && (ground || Tagged(contact.collider, "CITY"))) {
    Once(clips.crashLanding, 0.95f);
    crashLanded_ = true;
    return;
  }
  if (ground || into < softestHit) return;
  // One sound per hit: contacts of the same bump within a tenth of a second are one hit.
  const float now = static_cast<float>(Time::unscaledNow);
  if (lastHit_ >= 0.0f && now - lastHit_ < 0.1f) return;
  lastHit_ = now;
  Once(clips.impact, 0.25f + 0.75f * std::clamp((into - softestHit) / (hardestHit - softestHit), 0.0f, 1.0f));
}

}  // namespace flycar
