#pragma once
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

class PhysicsWorld;

// How AddForce and friends change a body's motion.
enum class ForceMode {
  Force,           // newtons, acting through the next physics step (mass matters)
  Impulse,         // newton-seconds, an instant change of momentum (mass matters)
  VelocityChange,  // metres per second, an instant change of velocity (mass ignored)
  Acceleration,    // metres per second squared through the next step (mass ignored)
};

// Freezes of a body's motion per world axis, combined with |.
namespace Freeze {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t PositionX = 1u << 0;
inline constexpr std::uint32_t PositionY = 1u << 1;
inline constexpr std::uint32_t PositionZ = 1u << 2;
inline constexpr std::uint32_t RotationX = 1u << 3;
inline constexpr std::uint32_t RotationY = 1u << 4;
inline constexpr std::uint32_t RotationZ = 1u << 5;
inline constexpr std::uint32_t Position = PositionX | PositionY | PositionZ;
inline constexpr std::uint32_t Rotation = RotationX | RotationY | RotationZ;
inline constexpr std::uint32_t All = Position | Rotation;
}  // namespace Freeze

// A rigid body on a node. The colliders on the node and its descendants (down to the next body)
// form its shape; the node follows the body after each physics step, and code that moves the
// node moves (teleports) the body. Units: kg, m/s, radians per second for angular velocity.
// The body joins the physics world when it is enabled, at once, with its node's colliders.
class RigidBody final : public Component {
 public:
  FLYCAR_COMPONENT(RigidBody)
  RigidBody();
  ~RigidBody() override;

  // Mass in kilograms (default 1).
  float mass() const;
  void SetMass(float kg);
  // Linear velocity in world space, m/s (a kinematic body reads zero).
  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& v);
  // Angular velocity in world space, radians per second.
  glm::vec3 angularVelocity() const;
  void SetAngularVelocity(const glm::vec3& w);
  // Sets velocity and angular velocity to zero.
  void ResetVelocity();
  // Velocity of a world point moving with the body.
  glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

  // Whether world gravity acts on the body (default true).
  bool useGravity() const;
  void SetUseGravity(bool on);
  // A kinematic body is moved only by code and keeps no velocity of its own: switching it
  // kinematic and back cancels its motion.
  bool isKinematic() const;
  void SetKinematic(bool on);
  // Freeze flags (Freeze::...); frozen axes also lose their velocity at once.
  std::uint32_t constraints() const;
  void SetConstraints(std::uint32_t freezeFlags);

  // Centre of mass in the node's local frame (default: the node's origin).
  glm::vec3 centerOfMass() const;
  void SetCenterOfMass(const glm::vec3& local);
  glm::vec3 worldCenterOfMass() const;
  // Linear and angular damping per second (default 0 and 0.05).
  float drag() const;
  void SetDrag(float perSecond);
  float angularDrag() const;
  void SetAngularDrag(float perSecond);

  // World-space force, impulse, velocity or acceleration change at the centre of mass.
  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  // The same at a world point (adds torque).
  void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);
  // World-space torque (N·m) or angular impulse.
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

  // Whether the body may fall asleep when it rests (default true; bodies with wheels never do).
  bool sleepingAllowed() const;
  void SetSleepingAllowed(bool allowed);
  bool IsSleeping() const;
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void DumpState(nlohmann::json& out) const override;

  struct State;  // private to the physics backend
  State& state() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace flycar
