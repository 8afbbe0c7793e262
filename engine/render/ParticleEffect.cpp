/*
 * Steps a particle emitter through time: Simulate ages, moves and compacts the live particles,
 * then spawns new ones at the node's current placement. Play and Stop only switch the spawning, so
 * particles already out finish their lifetime. While enabled, the effect is registered with both
 * the animation and the render system.
 */
#include "engine/render/ParticleEffect.h"

#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/render/RenderSystem.h"

namespace flycar {

void ParticleEffect::Play() { playing_ = true; }

void ParticleEffect::Stop() {
  playing_ = false;
  emitDebt_ = 0.0f;
}

void ParticleEffect::Simulate(float dt) {
  if (dt <= 0.0f) return;
  // Age and move the live particles; drop the dead ones in place.
  std::size_t alive = 0;
  for (auto& p : particles_) {
    p.age += dt;
    if (p.age >= lifetime) continue;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    // `alive` never runs ahead of the particle being read, so survivors overwrite only slots
    // already visited.
    particles_[alive++] = p;
  }
  particles_.resize(alive);
  if (!playing_ || emissionRate <= 0.0f) return;
  // Fractions carry over: at 40 per second and steps of 1/60 s the debt grows by about 0.67, so
  // two particles leave every three steps.
  emitDebt_ += emissionRate * dt;
  const Node& n = node();
  const glm::vec3 origin = n.position();
  const glm::vec3 forward = n.Forward(), right = n.Right(), up = n.Up();
  auto random = [this] {  // xorshift: deterministic per effect, independent of the game's seed
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return static_cast<float>(seed_ & 0xFFFFFF) / static_cast<float>(0x1000000);
  };
  const float spread = glm::radians(spreadAngle);
  while (emitDebt_ >= 1.0f) {
    emitDebt_ -= 1.0f;
    // A full effect still pays off its debt, so no burst follows once room comes free.
    if (particles_.size() >= static_cast<std::size_t>(std::max(0, maxParticles))) continue;
    // The square root spreads directions about evenly over the cone's cross-section; a plain
    // random tilt would crowd the axis.
    const float tilt = spread * std::sqrt(random());
    const float turn = glm::two_pi<float>() * random();
    const glm::vec3 dir = forward * std::cos(tilt) + (right * std::cos(turn) + up * std::sin(turn)) * std::sin(tilt);
    particles_.push_back(Particle{origin, dir * speed, 0.0f});
  }
}

void ParticleEffect::Awake() {
  particles_.reserve(static_cast<std::size_t>(std::max(0, maxParticles)));
  if (playOnAwake) Play();
}

void ParticleEffect::OnEnable() {
  AnimationSystem::Ensure(world()).Add(this);
  RenderSystem::Ensure(world()).Add(this);
}

void ParticleEffect::OnDisable() {
  if (auto* s = world().GetSystem<AnimationSystem>()) s->Remove(this);
  if (auto* s = world().GetSystem<RenderSystem>()) s->Remove(this);
}

void ParticleEffect::DumpState(nlohmann::json& out) const {
  out["playing"] = playing_;
  out["particles"] = particles_.size();
}

}  // namespace flycar
