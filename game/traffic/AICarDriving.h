#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "game/traffic/TrafficRail.h"

namespace flycar {

class RigidBody;
class Wheel;

// A traffic car: a plain physics car that follows a closed loop of waypoints. It steers its
// front wheels toward the current waypoint, moves on to the next one when it is close enough,
// and holds its top speed by switching between drive and brake torque. A car that has not moved
// at its one stuck check is put back on its reset marker; the third hit by the player's car
// blows it up.
// Far from the player's car (well inside the fog) the car leaves the physics world and drives on
// rails (TrafficRail): the same steering, no wheels' rays, contacts or triggers; near it, it is a
// physics car again, taking the rail's velocity, so neither hand-over shows.
class AICarDriving : public Component {
 public:
  FLYCAR_COMPONENT(AICarDriving)

  // Measured speed in km/h, written each driving frame.
  float Speed = 0.0f;
  // Drive torque on each wheel while at or below top speed.
  float maxTorque = 20.0f;
  // Brake torque on each wheel while above top speed.
  float deaccelarationSpeed = 20.0f;
  // Waypoint reach radius, measured in the car's local frame.
  float distance = 4.0f;
  // Top speed in km/h.
  float TopSpeed = 30.0f;
  // Centre-of-mass marker.
  Ref<Node> COM;
  // The car's rigid body, taken at start.
  Ref<RigidBody> myCarRB;
  // The four wheels: 0 and 1 steer; all four drive and brake.
  std::array<Ref<Wheel>, 4> WC;
  // The waypoints in order, taken from PathGroup at start.
  std::vector<Ref<Node>> Path;
  // Root of the waypoint hierarchy.
  Ref<Node> PathGroup;
  // Index of the current waypoint.
  std::int32_t currentObj = 0;
  // Full steer angle in degrees.
  float maxSteer = 50.0f;
  // Steering and drive run each frame.
  bool IsRunnable = false;
  // The car's position at start, later at the stuck check.
  glm::vec3 MyLastPosition{0.0f};
  // Seconds from start to the stuck check.
  float resetTime = 10.0f;
  // The stuck check may reset the car.
  bool Reset = true;
  // Waypoint index after a reset.
  std::int32_t DefaultValue = 0;
  // Reset marker: the position and rotation a reset restores.
  Ref<Node> myoldPostionRotation;
  // Contacts with the player's car.
  std::int32_t collisionCount = 0;
  // Farther than this from the player's car (m) the car goes onto rails; nearer than
  // physicsWithin it comes back to physics (apart, so a car at the border does not flip).
  float railsBeyond = 140.0f;
  float physicsWithin = 120.0f;

  // Lifecycle.
  void Start() override;
  void Update() override;
  void OnContact(const Contact& contact) override;

  // Collects the waypoints under PathGroup: the group itself first, then its active
  // descendants depth first, without the car's own node.
  void GetPath();
  // Steers the front wheels toward the current waypoint and moves on when it is reached.
  void GetSteer();
  // Drives at or below top speed, brakes above it.
  void RunCar();
  // Puts the car back on its reset marker (when Reset allows it).
  void ResetMe();
  // Full brake, no drive.
  void brakeCar();
  // Explodes at the third hit: the model's wreck, the fireball, and the car removed.
  void AIBlast();

  // The hand-overs: onto rails with the body's pose and speed, back with the rail's velocity.
  void GoOnRails();
  void LeaveRails();
  bool onRails() const { return onRails_; }
  const TrafficRail& rail() const { return rail_; }

  void DumpState(nlohmann::json& out) const override;

  // Brake torque of a full stop.
  static constexpr float kFullBrake = 90000.0f;
  // Hits by the player's car that the car survives.
  static constexpr std::int32_t kHitsSurvived = 2;

 private:
  // Waits resetTime, then resets the car if it has not moved.
  Routine AccidentCheck();
  void SetTorques(float motor, float brake);
  // Rails or physics by the distance to the player's car (no player: as it is).
  void ChooseMode();
  void DriveOnRails();
  // The frame of the last counted hit: one ram that touches with several colliders is one hit.
  std::uint64_t lastHitFrame_ = ~std::uint64_t{0};
  bool blasted_ = false;
  bool onRails_ = false;
  TrafficRail rail_;
};

// Rounds to 2 decimal places in double precision, ties to the even neighbour.
double RoundTo2(double value);

}  // namespace flycar
