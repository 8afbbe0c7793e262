/*
 * Plays keyframe clips on a node and its descendants, with an optional cross-fade between two
 * clips. Play and CrossFade set up current_ and previous_; Advance moves their times on, and
 * Sample writes the resulting pose to the nodes. Both states refer to clips by name, looked up on
 * each use. clips_ and bindings_ run in parallel, one binding per track, and must change together.
 */
#include "engine/render/Animation.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiRect.h"

namespace flycar {

// The latest final key among the tracks, which relies on keys being in time order. Tracks ending
// at 1 and 2.5 give 2.5; a clip without keys gives 0.
float AnimationClip::Length() const {
  float length = 0.0f;
  for (const auto& t : tracks)
    if (!t.keys.empty()) length = std::max(length, t.keys.back().time);
  return length;
}

namespace {
// Needs at least one key, which Sample ensures by skipping empty tracks, and keys sorted by time.
// Times outside the range hold the first or last value.
glm::vec3 SampleKeys(const std::vector<AnimationClip::Key>& keys, float t) {
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t. The two returns above guarantee that it exists and has a key
  // before it. With keys at 0, 1 and 3 and t = 1.5, it blends from 1 to 3 with f = 0.25.
  auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const AnimationClip::Key& k) { return v < k.time; });
  auto prev = next - 1;
  const float span = next->time - prev->time;
  const float f = span > 0.0f ? (t - prev->time) / span : 1.0f;
  return glm::mix(prev->value, next->value, f);
}
}  // namespace

const AnimationClip* Animation::Find(std::string_view name) const {
  for (const auto& c : clips_)
    if (c.name == name) return &c;
  return nullptr;
}

void Animation::AddClip(AnimationClip clip) {
  for (std::size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i].name == clip.name) {
      clips_[i] = std::move(clip);
      // Fresh bindings make the new tracks' paths resolve again; the old ones may point at other
      // nodes.
      bindings_[i].assign(clips_[i].tracks.size(), Binding{});
      return;
    }
  // Must come before the move below, which empties clip.tracks. Adding a clip can relocate the
  // others, so pointers from Clip must not be kept across this call.
  bindings_.emplace_back(clip.tracks.size(), Binding{});
  clips_.push_back(std::move(clip));
}

bool Animation::HasClip(std::string_view name) const { return Find(name) != nullptr; }

AnimationClip* Animation::Clip(std::string_view name) { return const_cast<AnimationClip*>(Find(name)); }

void Animation::SetSpeed(std::string_view name, float speed) {
  if (AnimationClip* c = Clip(name)) c->speed = speed;
  else Log::Warning("animation on '{}' has no clip '{}'", node().name(), name);
}

void Animation::Begin(State& s, const AnimationClip& clip) {
  s.clip = clip.name;
  // A clip with negative speed starts at its end and runs towards 0.
  s.time = clip.speed < 0.0f ? clip.Length() : 0.0f;
  s.playing = true;
}

bool Animation::Play(std::string_view name) {
  const AnimationClip* clip = Find(name);
  if (!clip) {
    Log::Warning("animation on '{}' has no clip '{}'", node().name(), name);
    return false;
  }
  previous_ = State{};
  fade_ = fadeElapsed_ = 0.0f;
  Begin(current_, *clip);
  // Poses the nodes at once instead of waiting for the next Advance.
  Sample(current_, 1.0f, true);
  return true;
}

bool Animation::CrossFade(std::string_view name, float seconds) {
  const AnimationClip* clip = Find(name);
  if (!clip) {
    Log::Warning("animation on '{}' has no clip '{}'", node().name(), name);
    return false;
  }
  // With no earlier clip there is no pose to fade from, so the new one starts outright.
  if (seconds <= 0.0f || current_.clip.empty()) return Play(name);
  // Only two clips are held, so a fade begun during another drops the older outgoing clip. A
  // stopped clip still serves as a frozen pose to fade from.
  previous_ = current_;
  fade_ = seconds;
  fadeElapsed_ = 0.0f;
  Begin(current_, *clip);
  return true;
}

// Leaves the nodes as posed and keeps the current clip's name and time.
void Animation::Stop() {
  current_.playing = false;
  previous_ = State{};
  fade_ = 0.0f;
}

bool Animation::IsPlaying(std::string_view name) const {
  if (name.empty()) return current_.playing || (fade_ > 0.0f && previous_.playing);
  return (current_.playing && current_.clip == name) || (fade_ > 0.0f && previous_.playing && previous_.clip == name);
}

void Animation::Step(State& s, float dt) {
  const AnimationClip* clip = Find(s.clip);
  if (!clip || !s.playing) return;
  const float length = clip->Length();
  s.time += dt * clip->speed;
  if (clip->loop && length > 0.0f) {
    // With length 2, a time of 2.2 wraps to 0.2. fmod keeps the sign, so -0.1 needs the length
    // added to become 1.9.
    s.time = std::fmod(s.time, length);
    if (s.time < 0.0f) s.time += length;
  } else if (s.time >= length) {
    s.time = length;
    // Stops only when moving towards this end, since a backward clip starts here and must be able
    // to leave.
    if (clip->speed > 0.0f) s.playing = false;
  } else if (s.time <= 0.0f) {
    s.time = 0.0f;
    if (clip->speed < 0.0f) s.playing = false;
  }
}

Node* Animation::Target(const std::string& clipName, std::size_t track) {
  std::size_t ci = 0;
  while (ci < clips_.size() && clips_[ci].name != clipName) ++ci;
  if (ci == clips_.size() || track >= bindings_[ci].size()) return nullptr;
  Binding& b = bindings_[ci][track];
  // A failed lookup is remembered too, so it warns once and a node added later is not found until
  // the clip is replaced through AddClip.
  if (!b.resolved) {
    // Resolved once, at the clip's first use: names along the path, from the animated node.
    b.resolved = true;
    Node* at = &node();
    const std::string& path = clips_[ci].tracks[track].path;
    std::size_t start = 0;
    while (at && start < path.size()) {
      // The last name has no slash after it, so npos is cut to the path's length, and start then
      // passes the end and stops the loop. An empty path skips the loop and means the animated
      // node itself.
      const std::size_t slash = std::min(path.find('/', start), path.size());
      at = at->Child(std::string_view(path).substr(start, slash - start));
      start = slash + 1;
    }
    if (!at) Log::Warning("animation clip '{}' on '{}': no node at '{}'", clipName, node().name(), path);
    b.node = Ref<Node>(at);
  }
  return b.node.get();
}

// With first set, values are overwritten and weight is ignored; otherwise they are blended with
// what the node holds now, so the order of calls matters.
void Animation::Sample(const State& s, float weight, bool first) {
  const AnimationClip* clip = Find(s.clip);
  if (!clip) return;
  for (std::size_t i = 0; i < clip->tracks.size(); ++i) {
    const auto& track = clip->tracks[i];
    if (track.keys.empty()) continue;
    Node* n = Target(clip->name, i);
    if (!n) continue;
    const glm::vec3 v = SampleKeys(track.keys, s.time);
    switch (track.property) {
      case AnimationClip::Property::LocalPosition:
        n->SetLocalPosition(first ? v : glm::mix(n->localPosition(), v, weight));
        break;
      case AnimationClip::Property::LocalEuler: {
        // Keys are interpolated as angles and converted afterwards, so keys from 0 to 360 degrees
        // make a full turn, with 180 halfway.
        const glm::quat q = EulerToQuat(v);
        n->SetLocalRotation(first ? q : glm::slerp(n->localRotation(), q, weight));
        break;
      }
      case AnimationClip::Property::LocalScale:
        n->SetLocalScale(first ? v : glm::mix(n->localScale(), v, weight));
        break;
      case AnimationClip::Property::SizeDelta:
        if (auto* r = n->GetComponent<UiRect>()) {
          const glm::vec2 size(v);
          r->sizeDelta = first ? size : glm::mix(r->sizeDelta, size, weight);
        }
        break;
    }
  }
}

void Animation::Advance(float dt) {
  const bool fading = fade_ > 0.0f;
  // When nothing plays or fades, the nodes are left alone and other code can move them.
  if (!current_.playing && !fading) return;
  Step(current_, dt);
  if (fading) {
    Step(previous_, dt);
    fadeElapsed_ += dt;
    // 0.1 s into a 0.4 s fade gives the new clip a weight of 0.25.
    const float w = std::clamp(fadeElapsed_ / fade_, 0.0f, 1.0f);
    // The outgoing pose first, then the new clip blended over it by the fade's weight.
    Sample(previous_, 1.0f, true);
    Sample(current_, w, false);
    // At full weight the outgoing clip is dropped, and the next call samples the current one
    // alone.
    if (w >= 1.0f) {
      previous_ = State{};
      fade_ = fadeElapsed_ = 0.0f;
    }
    return;
  }
  Sample(current_, 1.0f, true);
}

void Animation::Start() {
  // A clip already chosen before Start is not replaced by the automatic one.
  if (!playAutomatically.empty() && current_.clip.empty()) Play(playAutomatically);
}

void Animation::OnEnable() { AnimationSystem::Ensure(world()).Add(this); }
void Animation::OnDisable() {
  if (auto* s = world().GetSystem<AnimationSystem>()) s->Remove(this);
}

void Animation::DumpState(nlohmann::json& out) const {
  out["clip"] = current_.clip;
  out["time"] = std::round(current_.time * 1000.0f) / 1000.0f;
  out["playing"] = IsPlaying();
}

}  // namespace flycar
