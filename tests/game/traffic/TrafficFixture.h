#pragma once
#include <string>

#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"
#include "game/scenes/TrafficModels.h"
#include "game/traffic/AICarDriving.h"
#include "support/TestWorld.h"

namespace flycar::test {

// A street, a traffic car of the taxi model on it facing +z at the origin, and its path group
// (waypoints added by the tests).
class TrafficTest : public WorldTest {
 protected:
  TrafficTest() {
    PhysicsWorld::Install(*world);
    Node& ground = world->CreateNode("Street");
    ground.SetTag("Road");
    ground.SetPosition({0.0f, -0.5f, 0.0f});
    ground.AddComponent<BoxCollider>(glm::vec3(400.0f, 1.0f, 400.0f));
    group = &world->CreateNode("Path");
    group->SetPosition({0.0f, 0.0f, 60.0f});
    marker = &world->CreateNode("ResetMarker");
    marker->SetPosition({3.0f, 0.05f, -20.0f});
    marker->SetEulerAngles({0.0f, 90.0f, 0.0f});
    Node& parent = world->CreateNode("Cars");
    car = &traffic::BuildTrafficCar(parent, 1, {0.0f, 0.05f, 0.0f}, 0.0f);
    driver = car->GetComponent<AICarDriving>();
    driver->TopSpeed = 30.0f;
    driver->distance = 3.5f;
    driver->PathGroup = *group;
    driver->myoldPostionRotation = *marker;
  }

  // A waypoint under the path group at a world position.
  Node& Waypoint(const glm::vec3& at, Node* parent = nullptr) {
    Node& n = (parent ? *parent : *group).CreateChild("Waypoint");
    n.SetPosition(at);
    return n;
  }
  RigidBody& Body() const { return *car->GetComponent<RigidBody>(); }
  Wheel& WheelAt(int i) const { return *driver->WC[static_cast<std::size_t>(i)]; }
  // A contact of the traffic car with a node, as the physics layer reports it.
  void TouchBy(Node& other) {
    Contact contact;
    contact.node = &other;
    contact.collider = other.GetComponent<BoxCollider>();
    ContactPoint point;
    point.thisCollider = car->GetComponent<BoxCollider>();
    contact.points.push_back(point);
    driver->OnContact(contact);
  }
  // A box body tagged "Player", like the player's car.
  RigidBody& PlayerBox(const glm::vec3& at, bool kinematic) {
    Node& n = world->CreateNode("fly_car_1");
    n.SetTag("Player");
    n.SetPosition(at);
    n.AddComponent<BoxCollider>(glm::vec3(1.8f, 0.7f, 4.2f)).SetCenter({0.0f, 0.75f, 0.0f});
    auto& body = n.AddComponent<RigidBody>();
    body.SetMass(1500.0f);
    body.SetKinematic(kinematic);
    return body;
  }

  Node* group;
  Node* marker;
  Node* car;
  AICarDriving* driver;
};

// Registers a template that only names what it is, so a test sees which were created.
inline void RegisterMarkerTemplate(const std::string& name) {
  Templates::Register(name, [](Node&) {});
}

}  // namespace flycar::test
