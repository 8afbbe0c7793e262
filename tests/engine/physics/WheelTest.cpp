#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include "engine/physics/MeshCollider.h"
#include "engine/physics/Wheel.h"
#include "engine/physics/PhysicsFixture.h"

namespace flycar::test {
namespace {

// A plain physics car: a body with a chassis box and four raycast wheels.
class WheelTest : public PhysicsTest {
 protected:
  WheelTest() {
    ground = &Ground("CITY");
    Node& n = world->CreateNode("Car");
    n.SetPosition({0, 0.2f, 0});
    n.AddComponent<BoxCollider>(glm::vec3(1.8f, 0.6f, 4.0f)).SetCenter({0, 0.7f, 0});
    body = &n.AddComponent<RigidBody>();
    body->SetMass(1000);
    body->SetCenterOfMass({0, 0.3f, 0});
    const glm::vec3 places[4] = {{-0.8f, 0.6f, 1.3f}, {0.8f, 0.6f, 1.3f}, {-0.8f, 0.6f, -1.3f}, {0.8f, 0.6f, -1.3f}};
    for (int i = 0; i < 4; ++i) {
      Node& w = n.CreateChild("Wheel" + std::to_string(i));
      w.SetLocalPosition(places[i]);
      wheels[i] = &w.AddComponent<Wheel>();
    }
    Seconds(1.0);  // settle on the suspension
  }
  void Motor(float torque) {
    for (Wheel* w : wheels) w->motorTorque = torque;
  }
  void Brake(float torque) {
    for (Wheel* w : wheels) w->brakeTorque = torque;
  }
  void Steer(float degrees) {
    wheels[0]->steerAngle = wheels[1]->steerAngle = degrees;
  }
  Node& car() { return body->node(); }

  Node* ground;
  RigidBody* body;
  Wheel* wheels[4];
};

TEST_F(WheelTest, RestsOnItsWheelsAndReportsTheGroundHit) {
  EXPECT_NEAR(glm::length(body->velocity()), 0.0f, 0.01f);  // at rest: no velocity reading
  EXPECT_GT(car().position().y + 0.4f, 0.3f);  // the chassis (0.4 m up) held off the ground
  for (Wheel* w : wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GroundHit(hit));
    ASSERT_TRUE(hit.collider);
    EXPECT_EQ(hit.node(), ground);
    EXPECT_TRUE(hit.node()->CompareTag("CITY"));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    glm::vec3 p;
    glm::quat q;
    w->GetWorldPose(p, q);
    EXPECT_NEAR(p.y, w->radius(), 0.02f);  // the wheel's centre one radius above the road
  }
  car().SetPosition({0, 5, 0});  // lifted: wheels in the air
  Frames(1);
  WheelHit hit;
  EXPECT_FALSE(wheels[0]->GroundHit(hit));
  EXPECT_FALSE(hit.collider);
}

TEST_F(WheelTest, MotorTorqueDrivesForwardAndBrakeTorqueStops) {
  // 1000 kg, four wheels × 350 N·m / 0.35 m = 4000 N: about 4 m/s².
  Motor(350.0f);
  Seconds(2.0);
  const float v = glm::dot(body->velocity(), car().Forward());
  EXPECT_NEAR(v, 8.0f, 1.0f);
  EXPECT_GT(car().position().z, 5.0f);
  Motor(-350.0f);  // negative torque drives backwards: first it slows the car
  Seconds(0.5);
  EXPECT_LT(glm::dot(body->velocity(), car().Forward()), v - 1.0f);
  Motor(0.0f);
  Brake(2000.0f);
  Seconds(2.0);
  EXPECT_NEAR(glm::length(body->velocity()), 0.0f, 0.05f);
  for (Wheel* w : wheels) EXPECT_NEAR(w->rpm(), 0.0f, 1.0f);
}

TEST_F(WheelTest, BrakeOverridesMotorTorque) {
  Motor(350.0f);
  Brake(5000.0f);
  Seconds(1.0);
  EXPECT_NEAR(glm::length(body->velocity()), 0.0f, 0.05f);
}

TEST_F(WheelTest, PositiveSteerTurnsTheCarTowardPlusX) {
  Motor(200.0f);
  Steer(25.0f);
  Seconds(2.0);
  EXPECT_GT(car().position().x, 0.5f);
  EXPECT_GT(car().Forward().x, 0.2f);  // heading turned toward +x
  glm::vec3 p;
  glm::quat q;
  wheels[0]->GetWorldPose(p, q);
  const glm::vec3 wheelAxle = q * glm::vec3(1, 0, 0);  // rolling keeps the axle
  const float turned = glm::degrees(std::acos(glm::clamp(glm::dot(wheelAxle, car().Right()), -1.0f, 1.0f)));
  EXPECT_NEAR(turned, 25.0f, 1.0f);
  EXPECT_LT(glm::dot(wheelAxle, car().Forward()), 0.0f);  // turned toward the car's +x
}

TEST_F(WheelTest, RpmMatchesSpeedOverCircumference) {
  Motor(300.0f);
  Seconds(1.5);
  Motor(0.0f);
  Frames(2);
  const float v = glm::dot(body->velocity(), car().Forward());
  const float expected = v / (glm::two_pi<float>() * wheels[2]->radius()) * 60.0f;
  EXPECT_GT(expected, 100.0f);
  for (Wheel* w : wheels) EXPECT_NEAR(w->rpm(), expected, expected * 0.03f);
}

TEST_F(WheelTest, GroundHitNamesTheColliderUnderEachWheelWhateverItsKind) {
  // A road segment: its own ground slab plus a low "CITY" roof (a child in the segment's
  // static compound) under the left wheels, and a triangle mesh under the right rear wheel.
  ground->SetActive(false);
  Node& segment = world->CreateNode("Segment");
  segment.SetTag("Road");
  segment.AddComponent<BoxCollider>(glm::vec3(1100, 1, 1320)).SetCenter({0, -0.5f, 0});
  Node& roof = segment.CreateChild("Roof");
  roof.SetTag("CITY");
  roof.SetLocalPosition({-1.0f, 0.05f, 0});
  roof.AddComponent<BoxCollider>(glm::vec3(1.0f, 0.1f, 6.0f));
  auto mesh = std::make_shared<TriangleMesh>();
  mesh->vertices = {{0.3f, 0.06f, -2}, {1.5f, 0.06f, -2}, {1.5f, 0.06f, -0.5f}, {0.3f, 0.06f, -0.5f}};
  mesh->indices = {0, 2, 1, 0, 3, 2};
  Node& patch = world->CreateNode("Patch");
  patch.SetTag("Patch");
  patch.AddComponent<MeshCollider>(mesh);
  Seconds(1.0);
  const char* expected[4] = {"Roof", "Segment", "Roof", "Patch"};
  for (int i = 0; i < 4; ++i) {
    WheelHit hit;
    ASSERT_TRUE(wheels[i]->GroundHit(hit)) << i;
    ASSERT_NE(hit.node(), nullptr) << i;
    EXPECT_EQ(hit.node()->name(), expected[i]) << "wheel " << i;
  }
  WheelHit roofHit;
  wheels[0]->GroundHit(roofHit);
  EXPECT_TRUE(roofHit.node()->CompareTag("CITY"));
}

TEST_F(WheelTest, MovingAWheelNodeOnTheBodyMovesItsSuspension) {
  const float before = car().position().y;
  for (Wheel* w : wheels) w->node().SetLocalPosition(w->node().localPosition() + glm::vec3(0, 0.2f, 0));
  Seconds(1.5);
  EXPECT_NEAR(car().position().y, before - 0.2f, 0.02f);  // the car sits lower on raised wheel mounts
}

TEST_F(WheelTest, WheelWithoutABodyIsReported) {
  world->CreateNode("Lost").AddComponent<Wheel>();
  EXPECT_TRUE(Log::Contains("Wheel on 'Lost' has no RigidBody above it"));
}

}  // namespace
}  // namespace flycar::test
