#pragma once
#include <vector>

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "support/TestWorld.h"

namespace flycar::test {

// Records the physics callbacks a node receives.
class Recorder final : public Component {
 public:
  struct Seen {
    Collider* other;
    Node* node;
    glm::vec3 relativeVelocity;
    std::vector<ContactPoint> points;
  };
  void OnContact(const Contact& c) override {
    contacts.push_back({c.collider, c.node, c.relativeVelocity, c.points});
  }
  void OnTriggerEnter(Collider& other) override { enters.push_back(&other); }
  void OnTriggerExit(Collider& other) override { exits.push_back(&other); }

  std::vector<Seen> contacts;
  std::vector<Collider*> enters;
  std::vector<Collider*> exits;
};

// A headless world with physics and helpers to build bodies and ground.
class PhysicsTest : public WorldTest {
 protected:
  PhysicsTest() : physics(PhysicsWorld::Install(*world)) {}

  // A static box whose top face is at height 0, tagged as asked.
  Node& Ground(const char* tag = "Road", glm::vec3 size = {400.0f, 1.0f, 400.0f}) {
    Node& n = world->CreateNode("Ground");
    n.SetTag(tag);
    n.SetPosition({0.0f, -size.y * 0.5f, 0.0f});
    n.AddComponent<BoxCollider>(size);
    return n;
  }
  // A dynamic box body.
  RigidBody& Box(const char* name, glm::vec3 position, float mass = 1.0f, glm::vec3 size = glm::vec3(1.0f)) {
    Node& n = world->CreateNode(name);
    n.SetPosition(position);
    n.AddComponent<BoxCollider>(size);
    RigidBody& b = n.AddComponent<RigidBody>();
    b.SetMass(mass);
    return b;
  }
  // Steps whole physics steps (one frame of 1/60 s each).
  void Steps(int n) { Frames(n); }

  PhysicsWorld& physics;
};

}  // namespace flycar::test
