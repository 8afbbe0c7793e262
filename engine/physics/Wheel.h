#pragma once
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/physics/PhysicsWorld.h"

namespace flycar {

class Collider;
class Node;
class RigidBody;

// Where a wheel touches the ground, from its last physics step.
struct WheelHit {
  Ref<Collider> collider;       // the collider touched (nullptr when the wheel is in the air)
  glm::vec3 point{0.0f};        // world contact point
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  // world ground normal
  float suspensionLength = 0.0f;       // current suspension length in metres

  // The node of the collider touched, or nullptr.
  Node* node() const;
};

// A wheel physics object (a raycast wheel) on a node under a RigidBody. The wheel hangs from its
// node's position (the suspension's top) along the body's down axis; it rolls about the body's x
// axis. The body's wheels together make one vehicle.
class alignas(64) Wheel final : public Component {
 public:
  FLYCAR_COMPONENT(Wheel)
  Wheel();
  ~Wheel() override;

  // Wheel radius in metres (default 0.35).
  float radius() const { return radius_; }
  void SetRadius(float r);
  // Suspension travel at rest in metres (default 0.3).
  float suspensionDistance() const { return suspensionDistance_; }
  void SetSuspensionDistance(float d);
  // Spring stiffness per kg of body mass (default 30), and damping when the spring
  // compresses / relaxes (defaults 4.4 / 2.3).
  float suspensionStiffness = 30.0f;
  float suspensionCompression = 4.4f;
  float suspensionRelaxation = 2.3f;
  // Grip: the ground force limit as a multiple of the wheel's load (default 3).
  float frictionSlip = 3.0f;
  // How much sideways forces roll the body (0 none, 1 fully; default 0.1).
  float rollInfluence = 0.1f;

  // Drive torque in N·m: force = torque / radius at the contact; negative drives backwards.
  float motorTorque = 0.0f;
  // Brake torque in N·m (>= 0); while non-zero it overrides the motor torque.
  float brakeTorque = 0.0f;
  // Steer angle in degrees about the body's up axis; positive turns toward +x.
  float steerAngle = 0.0f;

  // Revolutions per minute: positive when rolling forward.
  float rpm() const;
  // For a wheel whose body is out of the physics world and moved by code: the rotation speed
  // to show (rpm) and the roll it makes in `seconds`. While the body is simulated, each physics
  // step sets both itself.
  void Roll(float rpm, float seconds);
  // Whether the wheel touches ground; fills the hit (collider, point, normal) either way.
  bool GroundHit(WheelHit& hit) const;
  bool isGrounded() const;
  // World pose for the wheel model: centre of the wheel, turned by steer and roll.
  void GetWorldPose(glm::vec3& position, glm::quat& rotation) const;
  // The body this wheel belongs to, or nullptr.
  RigidBody* attachedRigidBody() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void DumpState(nlohmann::json& out) const override;

  // Private to the physics backend. It lives inside the wheel (not behind a pointer): the step
  // reads and writes it for every wheel, and one object less to fetch per wheel is measurable
  // with thousands of cars. With the wheel on cache lines of its own (alignas above), the step
  // touches three: the settings, then what the roll after the solver needs (with the radius),
  // then the hit and the versions; what it never touches comes last.
  struct State {
    float rpm = 0.0f;
    float rotation = 0.0f;      // accumulated roll, radians
    bool grounded = false;
    glm::vec3 hardPoint{0.0f};    // top of the suspension, world
    glm::vec3 forward{0.0f};      // the steered wheel's heading on the ground (unnormalised), world
    glm::vec3 down{0.0f, -1.0f, 0.0f};  // suspension direction, world
    WheelHit hit;                 // its collider set by the wheel's ray as it is cast
    std::uint64_t seen = 0;       // this node's transform version at the last sync
    std::uint64_t ownerSeen = 0;  // the body node's version at the same moment
    PhysicsWorld::Impl* physics = nullptr;
    RigidBody* body = nullptr;  // the body whose vehicle holds this wheel
    int index = -1;             // wheel index in the vehicle
  };
  State& state() const { return state_; }

 private:
  float radius_ = 0.35f;
  float suspensionDistance_ = 0.3f;
  mutable State state_;
};

}  // namespace flycar
