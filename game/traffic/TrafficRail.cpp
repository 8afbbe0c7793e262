#include "game/traffic/TrafficRail.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"

namespace flycar {
namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

// The heading on the ground: the node's forward without its height part.
glm::vec3 Heading(const Node& car) {
  glm::vec3 f = car.Forward();
  f.y = 0.0f;
  const float length = glm::length(f);
  return length > 1e-6f ? f / length : glm::vec3(0.0f, 0.0f, 1.0f);
}

}  // namespace

void TrafficRail::Step(Node& car, float steerDegrees, float targetSpeed, float seconds) {
  const float change = acceleration * seconds;
  speed += std::clamp(targetSpeed - speed, -change, change);
  turnRate = speed * std::tan(glm::radians(std::clamp(steerDegrees, -80.0f, 80.0f))) / std::max(wheelBase, 0.5f);
  const float turn = turnRate * seconds;
  // Along the chord of the arc: the heading halfway through the turn.
  const glm::vec3 along = glm::angleAxis(turn * 0.5f, kUp) * Heading(car);
  car.SetPositionAndRotation(car.position() + along * (speed * seconds), glm::angleAxis(turn, kUp) * car.rotation());
}

glm::vec3 TrafficRail::Velocity(const Node& car) const { return Heading(car) * speed; }

}  // namespace flycar
