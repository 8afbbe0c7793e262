#pragma once
#include <glm/glm.hpp>

namespace flycar {

class Node;

// A traffic car far from the player driven without physics: the car's node moves along the
// path its driver steers, at the speed it drives, as the physics car would on flat ground
// without slip (a bicycle model: the heading turns at speed × tan(steer) / wheel base). Corners
// come out as round as the physics car drives them, because the same steering drives both.
class TrafficRail {
 public:
  // Speed along the heading, m/s; the heading turn rate, radians per second (positive turns
  // +z toward +x).
  float speed = 0.0f;
  float turnRate = 0.0f;
  // Between the front and the rear axle, m (at least 0.5).
  float wheelBase = 2.5f;
  // The speed change per second the car's drive or brake gives it, m/s².
  float acceleration = 2.0f;

  // One step of `seconds`: the speed moves toward `targetSpeed` by at most the acceleration,
  // the heading turns with `steerDegrees`, and the node moves along the arc (its height and
  // tilt stay as they are).
  void Step(Node& car, float steerDegrees, float targetSpeed, float seconds);
  // The velocity of the car on the rail, world space.
  glm::vec3 Velocity(const Node& car) const;
};

}  // namespace flycar
