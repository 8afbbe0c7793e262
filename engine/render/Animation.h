#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/render/AnimationClip.h"

namespace flycar {

// Plays named clips on the descendants of its node in game time, in headless runs too.
// Play(name) starts a clip from its start (from its end when its speed is negative);
// CrossFade(name, seconds) blends from the current pose to the new clip over that time. A clip
// that is not looping holds its last pose when it ends.
class Animation : public Component {
 public:
  FLYCAR_COMPONENT(Animation)

  std::string playAutomatically;  // clip played when the component starts ("" for none)

  // Adds (or replaces) a clip by its name.
  void AddClip(AnimationClip clip);
  bool HasClip(std::string_view name) const;
  // The clip of that name, or null; change its speed or loop flag through it.
  AnimationClip* Clip(std::string_view name);
  // Playback speed of a clip (1 forward, -1 backward); a warning line for an unknown clip.
  void SetSpeed(std::string_view name, float speed);

  // Plays the clip from its start (its end when the speed is negative); false for an unknown name.
  bool Play(std::string_view name);
  // Blends into the clip over the given seconds of game time.
  bool CrossFade(std::string_view name, float seconds);
  void Stop();
  // A clip is advancing (any clip when the name is empty).
  bool IsPlaying(std::string_view name = {}) const;
  // Name of the clip that plays or last played ("" if none).
  const std::string& CurrentClip() const { return current_.clip; }
  // Time within the current clip, seconds.
  float CurrentTime() const { return current_.time; }

  // Advances the clips and applies the pose (the animation system calls it each frame).
  void Advance(float dt);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  struct State {
    std::string clip;
    float time = 0.0f;
    bool playing = false;
  };
  struct Binding {
    Ref<Node> node;
    bool resolved = false;
  };
  void Sample(const State& state, float weight, bool first);
  Node* Target(const std::string& clipName, std::size_t track);
  const AnimationClip* Find(std::string_view name) const;
  void Begin(State& s, const AnimationClip& clip);
  void Step(State& s, float dt);

  std::vector<AnimationClip> clips_;
  std::vector<std::vector<Binding>> bindings_;  // per clip, per track
  State current_;
  State previous_;   // the clip being faded out
  float fade_ = 0.0f;         // seconds of the cross-fade
  float fadeElapsed_ = 0.0f;  // seconds into it
};

}  // namespace flycar
