/*
 * Keeps a fixed set of looping spatial sources and lends them to the traffic cars nearest the
 * active listener. Every choosePeriod seconds Choose reassigns the voices, while each Update moves
 * a voice to its car and sets the pitch from the car's speed. The sources share one clip,
 * synthesised in the background.
 */
#include "game/traffic/TrafficEngines.h"

#include <algorithm>
#include <future>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarDriving.h"

namespace flycar {

namespace {
// Synthesised on a worker thread from the first call of PrepareClip (or the first start) on.
std::shared_future<std::shared_ptr<const AudioClip>>& PendingEngine() {
  // A function-local static starts the synthesis once, however often this is called; the shared
  // future lets later callers read the same result.
  static std::shared_future<std::shared_ptr<const AudioClip>> pending =
      std::async(std::launch::async, []() -> std::shared_ptr<const AudioClip> { return Synth::TrafficEngine(); })
          .share();
  return pending;
}
}  // namespace

void TrafficEngines::PrepareClip() { PendingEngine(); }

void TrafficEngines::Start() {
  // Blocks until the clip is ready, so an early PrepareClip shortens or removes this wait.
  const std::shared_ptr<const AudioClip> engine = PendingEngine().get();
  for (int i = 0; i < kVoices; ++i) {
    auto& s = node().CreateChild("TrafficEngine" + std::to_string(i)).AddComponent<AudioSource>();
    s.clip = engine;
    s.loop = true;
    s.spatial = true;
    s.minDistance = 4.0f;
    s.maxDistance = reach;
    s.volume = volume;
    voices_[i].source = s;
  }
}

void TrafficEngines::Choose(const Node& listener) {
  const glm::vec3 here = listener.position();
  candidates_.clear();
  for (AICarDriving* car : world().FindComponents<AICarDriving>())
    if (glm::distance(car->node().position(), here) < reach) candidates_.push_back(car);
  const auto nearer = [&](const AICarDriving* a, const AICarDriving* b) {
    return glm::distance(a->node().position(), here) < glm::distance(b->node().position(), here);
  };
  const std::size_t heard = std::min<std::size_t>(kVoices, candidates_.size());
  // Only the front places need sorting: with ten cars in reach, the four nearest are ordered and
  // the other six cut off.
  std::partial_sort(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(heard), candidates_.end(),
                    nearer);
  candidates_.resize(heard);
  // Voices whose car is still among the nearest keep it; the others are handed the rest.
  for (Voice& v : voices_) {
    auto kept = std::find(candidates_.begin(), candidates_.end(), v.car.get());
    // Erasing a kept car stops the second loop from giving it another voice.
    if (v.car && kept != candidates_.end()) candidates_.erase(kept);
    else v.car = nullptr;
  }
  for (Voice& v : voices_) {
    if (v.car || !v.source) continue;
    if (candidates_.empty()) {
      if (v.source->IsPlaying()) v.source->Stop();
      continue;
    }
    // Taking from the back is cheap, and the order no longer matters: when all voices have a
    // source, no more cars remain than voices are free.
    v.car = candidates_.back();
    candidates_.pop_back();
    // A new car: the voice starts afresh where that car is, so no jump reads as motion.
    v.source->node().SetPosition(v.car->node().position());
    v.source->Play();
  }
}

void TrafficEngines::Update() {
  const Listener* listener = Listener::Active();
  if (!listener) return;
  // The countdown starts at zero, so the first update with a listener chooses at once.
  untilChoice_ -= Time::unscaledDelta;
  if (untilChoice_ <= 0.0f) {
    untilChoice_ = choosePeriod;
    Choose(listener->node());
  }
  for (Voice& v : voices_) {
    if (!v.source) continue;
    if (!v.car || !v.car->node().ActiveInHierarchy()) {
      v.car = nullptr;
      if (v.source->IsPlaying()) v.source->Stop();
      continue;
    }
    v.source->node().SetPosition(v.car->node().position());
    const float kmh = v.car->myCarRB ? glm::length(v.car->myCarRB->velocity()) * 3.6f : 0.0f;
    // Pitch rises from 0.7 at rest to 1.7 at 80 km/h and stays there above it; 40 km/h gives 1.2.
    v.source->pitch = 0.7f + std::min(1.0f, kmh / 80.0f);
  }
}

}  // namespace flycar
