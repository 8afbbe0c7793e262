#pragma once
#include <glm/glm.hpp>

namespace flycar {

class Node;
class VehicleController;

// The shape of a car that BuildCar assembles.
struct CarLayout {
  float mass = 1500.0f;                         // kg
  glm::vec3 bodySize{1.8f, 0.7f, 4.2f};          // chassis box, metres
  glm::vec3 bodyCenter{0.0f, 0.75f, 0.0f};       // chassis box centre in the car's frame
  glm::vec3 centerOfMass{0.0f, 0.35f, 0.1f};     // low, for stability
  float wheelRadius = 0.35f;
  float track = 1.6f;        // distance between left and right wheels
  float wheelBase = 2.6f;    // distance between front and rear wheels
  float wheelTop = 0.65f;    // height of the suspension tops in the car's frame
  float suspension = 0.3f;   // suspension travel
};

// Adds to a car node a RigidBody, a BoxCollider chassis, four child nodes "WheelFL", "WheelFR",
// "WheelRL", "WheelRR" with Wheels, and a VehicleController with its wheel units set.
VehicleController& BuildCar(Node& car, const CarLayout& layout = {});

}  // namespace flycar
