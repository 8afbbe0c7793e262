#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "engine/Ref.h"
#include "engine/System.h"

namespace flycar {

class Collider;
class World;

// What a ray hit.
struct RaycastHit {
  Collider* collider = nullptr;  // valid during the calling function only
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

// The physics system of a world, on Bullet. It steps in the frame loop's fixed steps (1/60 s of
// scaled time, so a time scale of 0 freezes it); each step: apply node moves made by code to
// bodies and static colliders, step, write bodies back to their nodes, then send contact and
// trigger callbacks. The first RigidBody, Collider, Wheel or Joint enabled in a world installs
// it; PhysicsWorld::Install does the same explicitly.
class PhysicsWorld final : public System {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;

  // The world's physics system, added if it has none.
  static PhysicsWorld& Install(World& world);
  // The world's physics system, or nullptr.
  static PhysicsWorld* Of(const World& world);

  // Gravity in m/s² (default (0, -9.81, 0)).
  glm::vec3 gravity() const;
  void SetGravity(const glm::vec3& g);
  // Applies node moves made by code to the physics world now (done before every step anyway).
  void SyncTransforms();
  // Casts a ray against solid colliders (triggers ignored); true when it hits.
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
               RaycastHit& hit);
  // Collision layers (a node's layer(), 0 to 31, taken when its collider or body enters the
  // physics world): objects on two layers that do not collide never meet, neither touching nor
  // overlapping as triggers, and cost nothing. Every pair collides until told otherwise; a pair
  // switched off parts at the next step (trigger exits are sent), one switched back on meets
  // from the next time its objects' bounds begin to overlap, so this is meant for setting up a scene.
  void SetLayersCollide(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;
  // Physics steps taken so far.
  long steps() const;
  // Contact points Bullet holds between colliders after the last step (for figures).
  int ContactPointCount() const;
  // Pairs of colliders overlapping a trigger after the last step (found without contact points).
  int TriggerOverlapCount() const;

  void FixedStep(float dt) override;

  struct Impl;  // private to the physics backend
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace flycar
