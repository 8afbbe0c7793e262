#pragma once
#include <vector>

#include <glm/glm.hpp>

namespace flycar {

class Collider;
class Node;
class RigidBody;

// One point where two colliders touch, seen from the side that receives the contact.
struct ContactPoint {
  glm::vec3 point{0.0f};        // world position on this side's surface
  glm::vec3 normal{0.0f};       // world normal, pointing from the other side toward this side
  float separation = 0.0f;      // distance between the surfaces (negative: penetrating)
  Collider* thisCollider = nullptr;   // this side's collider (the child of a compound that was hit)
  Collider* otherCollider = nullptr;  // the other side's collider
};

// A pair of colliders that began touching in the last physics step, as told to one side.
// Both sides are told, each with itself as "this". The pointers are valid during the
// OnContact call only: keep a Ref if anything must outlive it.
struct Contact {
  Collider* collider = nullptr;    // the other side's collider
  Node* node = nullptr;            // the other side's body node, or its collider's node when static
  RigidBody* rigidBody = nullptr;  // the other side's body; nullptr for a static collider
  glm::vec3 relativeVelocity{0.0f};  // this side's velocity minus the other's, just before impact
  std::vector<ContactPoint> points;  // at least one
};

}  // namespace flycar
