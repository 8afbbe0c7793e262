#pragma once
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

// A particle emitter (jets, smoke, sparks): particles leave the node along its forward axis
// within a cone, live for a lifetime, grow from startSize to endSize and fade from startColor to
// endColor. Simulated in game time in every run; drawn as camera-facing quads, one draw call.
class ParticleEffect : public Component {
 public:
  FLYCAR_COMPONENT(ParticleEffect)

  float emissionRate = 40.0f;                     // particles per second while playing
  float lifetime = 0.6f;                          // seconds a particle lives
  float speed = 6.0f;                             // metres per second at birth
  float spreadAngle = 12.0f;                      // half-angle of the emission cone, degrees
  float startSize = 0.3f;                         // metres, at birth
  float endSize = 0.05f;                          // metres, at death
  glm::vec4 startColor{1.0f, 0.7f, 0.2f, 1.0f};   // at birth
  glm::vec4 endColor{1.0f, 0.2f, 0.0f, 0.0f};     // at death
  glm::vec3 gravity{0.0f};                        // acceleration on the particles
  int maxParticles = 256;                         // cap on live particles
  bool playOnAwake = false;                       // starts playing when created

  // Starts emitting (from now on; live particles stay).
  void Play();
  // Stops emitting; live particles fade out on their own.
  void Stop();
  // Emitting.
  bool IsPlaying() const { return playing_; }
  // Particles alive now.
  std::size_t AliveCount() const { return particles_.size(); }
  // Removes every live particle.
  void Clear() { particles_.clear(); }

  struct Particle {
    glm::vec3 position;
    glm::vec3 velocity;
    float age;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  // One step of the simulation (the animation system calls it each frame with the game time).
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  bool playing_ = false;
  float emitDebt_ = 0.0f;
  std::uint32_t seed_ = 0x9E3779B9u;
  std::vector<Particle> particles_;
};

}  // namespace flycar
