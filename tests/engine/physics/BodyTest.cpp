#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Time.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/PhysicsFixture.h"

namespace flycar::test {
namespace {

class BodyTest : public PhysicsTest {};

TEST_F(BodyTest, FallsFreelyUnderGravityAndNotWithoutIt) {
  RigidBody& falling = Box("Falling", {0, 100, 0});
  RigidBody& floating = Box("Floating", {5, 100, 0});
  floating.SetUseGravity(false);
  Seconds(1.0);
  // v = g t, y = y0 - g t² / 2 (semi-implicit Euler lands within a step of it).
  EXPECT_NEAR(falling.velocity().y, -9.81f, 0.05f);
  EXPECT_NEAR(falling.node().position().y, 100.0f - 0.5f * 9.81f, 0.1f);
  EXPECT_FLOAT_EQ(floating.node().position().y, 100.0f);
  EXPECT_EQ(physics.steps(), 60);
}

TEST_F(BodyTest, TimeScaleZeroFreezesTheWorld) {
  RigidBody& b = Box("B", {0, 50, 0});
  Frames(10);
  const glm::vec3 p = b.node().position();
  const long steps = physics.steps();
  Time::scale = 0.0f;
  Frames(30);
  EXPECT_EQ(physics.steps(), steps);
  EXPECT_EQ(b.node().position(), p);
  Time::scale = 0.5f;
  Frames(30);
  EXPECT_EQ(physics.steps(), steps + 15);
}

TEST_F(BodyTest, KinematicSwitchCancelsVelocity) {
  RigidBody& b = Box("B", {0, 50, 0});
  b.SetUseGravity(false);
  b.SetVelocity({3, 4, 5});
  Frames(5);
  b.SetKinematic(true);
  EXPECT_EQ(b.velocity(), glm::vec3(0.0f));
  Frames(5);
  const glm::vec3 held = b.node().position();
  b.SetKinematic(false);
  Frames(10);
  EXPECT_EQ(b.velocity(), glm::vec3(0.0f));
  EXPECT_NEAR(glm::length(b.node().position() - held), 0.0f, 1e-4f);
}

TEST_F(BodyTest, KinematicBodyIsMovedByCodeAndPushesOthers) {
  Ground();
  RigidBody& pusher = Box("Pusher", {0, 0.5f, 0}, 1.0f, {1, 1, 1});
  pusher.SetKinematic(true);
  RigidBody& box = Box("Box", {1.2f, 0.5f, 0});
  Frames(10);
  for (int i = 0; i < 30; ++i) {
    pusher.node().Translate({0.05f, 0, 0}, Space::World);
    Frames(1);
  }
  EXPECT_NEAR(pusher.node().position().x, 1.5f, 1e-4f);
  EXPECT_GT(box.node().position().x, 2.0f);
}

TEST_F(BodyTest, FreezeAllHoldsABodyWhilePushed) {
  RigidBody& held = Box("Held", {0, 10, 0});
  held.SetVelocity({0, -2, 0});
  held.SetConstraints(Freeze::All);
  EXPECT_EQ(held.velocity(), glm::vec3(0.0f));
  RigidBody& hammer = Box("Hammer", {-3, 10, 0});
  hammer.SetUseGravity(false);
  hammer.SetVelocity({10, 0, 0});
  held.AddForce({0, 0, 100}, ForceMode::Impulse);
  Seconds(1.0);
  EXPECT_NEAR(glm::length(held.node().position() - glm::vec3(0, 10, 0)), 0.0f, 1e-4f);
  EXPECT_LT(hammer.node().position().x, -0.9f);  // it bounced off, the held box did not move
  held.SetConstraints(Freeze::None);
  Seconds(0.5);
  EXPECT_LT(held.node().position().y, 9.0f);
}

TEST_F(BodyTest, PerAxisFreezeKeepsOnlyThatAxis) {
  RigidBody& b = Box("B", {0, 10, 0});
  b.SetConstraints(Freeze::PositionY | Freeze::Rotation);
  b.SetVelocity({1, 5, 0});
  Seconds(1.0);
  EXPECT_NEAR(b.node().position().y, 10.0f, 1e-4f);
  EXPECT_NEAR(b.node().position().x, 1.0f, 0.02f);
}

TEST_F(BodyTest, ImpulseChangesVelocityByImpulseOverMass) {
  struct Case {
    float mass;
    float expected;
  };
  for (const Case c : {Case{1.0f, 5.0f}, Case{2.0f, 2.5f}, Case{0.5f, 10.0f}}) {
    RigidBody& b = Box("Blast", {0, 20, 0}, c.mass);
    b.SetUseGravity(false);
    b.node().SetEulerAngles({30, 45, 10});  // world space, whatever the rotation
    b.AddForce({0, 5, 0}, ForceMode::Impulse);
    EXPECT_NEAR(b.velocity().y, c.expected, 1e-5f) << "mass " << c.mass;
    Frames(1);
    EXPECT_NEAR(b.velocity().y, c.expected, 1e-4f) << "mass " << c.mass;
    EXPECT_NEAR(b.velocity().x, 0.0f, 1e-5f);
    world->Destroy(b.node());
    Frames(1);
  }
}

TEST_F(BodyTest, ForceModesAndVelocityReset) {
  RigidBody& b = Box("B", {0, 20, 0}, 4.0f);
  b.SetUseGravity(false);
  b.AddForce({0, 0, 2}, ForceMode::VelocityChange);
  EXPECT_NEAR(b.velocity().z, 2.0f, 1e-5f);
  b.AddForce({8, 0, 0}, ForceMode::Force);  // 8 N on 4 kg for one 1/60 s step
  Frames(1);
  EXPECT_NEAR(b.velocity().x, 2.0f / 60.0f, 1e-4f);
  b.AddTorque({0, 1, 0}, ForceMode::Impulse);
  EXPECT_GT(b.angularVelocity().y, 0.0f);
  b.ResetVelocity();
  EXPECT_EQ(b.velocity(), glm::vec3(0.0f));
  EXPECT_EQ(b.angularVelocity(), glm::vec3(0.0f));
}

TEST_F(BodyTest, CodeMovingTheNodeTeleportsTheBody) {
  RigidBody& b = Box("B", {0, 10, 0});
  Frames(5);
  b.node().SetPosition({50, 30, -20});
  Frames(1);
  EXPECT_NEAR(b.node().position().x, 50.0f, 1e-4f);
  EXPECT_NEAR(b.node().position().z, -20.0f, 1e-4f);
  EXPECT_LT(b.node().position().y, 30.0f);  // and it goes on falling from there
  EXPECT_GT(b.node().position().y, 29.0f);
}

TEST_F(BodyTest, CentreOfMassOffsetKeepsTheNodeWhereItIs) {
  RigidBody& b = Box("B", {0, 10, 0});
  b.SetUseGravity(false);
  b.SetCenterOfMass({0, -0.4f, 0});
  EXPECT_EQ(b.centerOfMass(), glm::vec3(0, -0.4f, 0));
  EXPECT_NEAR(b.worldCenterOfMass().y, 9.6f, 1e-5f);
  Frames(3);
  EXPECT_NEAR(b.node().position().y, 10.0f, 1e-5f);
  // A push above the centre of mass turns the body.
  b.AddForceAtPosition({1, 0, 0}, {0, 10.5f, 0}, ForceMode::Impulse);
  EXPECT_LT(b.angularVelocity().z, 0.0f);
}

TEST_F(BodyTest, BodyAddedAtRunTimeTakesItsNodesColliders) {
  // A fan on a car: part of the car's compound until it breaks off with a body of its own.
  Ground();
  Node& car = world->CreateNode("Car");
  car.SetPosition({0, 0.5f, 0});
  car.AddComponent<BoxCollider>(glm::vec3(2, 1, 4));
  RigidBody& carBody = car.AddComponent<RigidBody>();
  carBody.SetMass(100);
  Node& fan = car.CreateChild("Fan");
  fan.SetLocalPosition({0, 3, 0});
  auto& fanCollider = fan.AddComponent<SphereCollider>(0.5f);
  EXPECT_EQ(fanCollider.attachedRigidBody(), &carBody);
  Seconds(1.0);
  EXPECT_NEAR(fan.position().y, 3.5f, 0.05f);  // rides on the resting car

  RigidBody& fanBody = fan.AddComponent<RigidBody>();
  fanBody.SetMass(5);
  EXPECT_EQ(fanCollider.attachedRigidBody(), &fanBody);
  fanBody.AddForce({3, 0, 0}, ForceMode::VelocityChange);
  Seconds(1.5);
  EXPECT_LT(fan.position().y, 1.0f);   // fell off the car onto the ground
  EXPECT_GT(fan.position().y, 0.3f);
  EXPECT_NEAR(car.position().y, 0.5f, 0.05f);
}

TEST_F(BodyTest, ColliderMovedOnItsBodyCarriesTheBody) {
  Ground();
  Node& table = world->CreateNode("Table");
  table.SetPosition({0, 2, 0});
  table.AddComponent<BoxCollider>(glm::vec3(1.0f));  // on the body's own node
  Node& leg = table.CreateChild("Leg");
  leg.SetLocalPosition({0, -1.0f, 0});
  leg.AddComponent<BoxCollider>(glm::vec3(0.5f));
  table.AddComponent<RigidBody>().SetConstraints(Freeze::Rotation);
  Seconds(1.5);
  EXPECT_NEAR(table.position().y, 1.25f, 0.05f);  // standing on the leg's bottom face
  // The table has fallen asleep: a leg moved on it wakes it. A longer leg lifts it, a leg
  // drawn up (its bottom above the table's box) lets it down onto its box.
  leg.SetLocalPosition({0, -1.2f, 0});
  Seconds(2.0);
  EXPECT_NEAR(table.position().y, 1.45f, 0.05f);
  leg.SetLocalPosition({0, -0.2f, 0});
  Seconds(2.0);
  EXPECT_NEAR(table.position().y, 0.5f, 0.05f);
}

// Bodies with the same box share one Bullet shape; each must still be hit as its own collider,
// and a body whose box changes (resized, moved on it, or moved there and back) must take its new
// shape alone.
TEST_F(BodyTest, BodiesBuiltAlikeKeepTheirOwnCollidersAndShapes) {
  Ground();
  RigidBody& a = Box("A", {-4, 0.5f, 0}, 1.0f);
  RigidBody& b = Box("B", {4, 0.5f, 0}, 1.0f);
  RigidBody& c = Box("C", {0, 0.5f, 6}, 1.0f);
  Steps(30);
  auto hitAt = [&](float x, float z) {
    RaycastHit hit;
    return physics.Raycast({x, 5, z}, {0, -1, 0}, 10.0f, hit) ? hit.collider : nullptr;
  };
  auto* boxA = a.node().GetComponent<BoxCollider>();
  auto* boxB = b.node().GetComponent<BoxCollider>();
  auto* boxC = c.node().GetComponent<BoxCollider>();
  EXPECT_EQ(hitAt(-4, 0), boxA);
  EXPECT_EQ(hitAt(4, 0), boxB);
  EXPECT_EQ(hitAt(0, 6), boxC);

  boxB->SetSize(glm::vec3(3.0f));  // B alone grows
  boxC->SetCenter({0.0f, 0.0f, 0.3f});  // C's box moves forward on its body
  Steps(30);
  EXPECT_EQ(hitAt(4 + 1.3f, 0), boxB);
  EXPECT_NE(hitAt(-4 + 1.3f, 0), boxA);
  EXPECT_EQ(hitAt(0, 6 + 0.7f), boxC);
  EXPECT_NE(hitAt(0, 6 - 0.35f), boxC);
  EXPECT_EQ(hitAt(-4, 0), boxA);

  boxB->SetSize(glm::vec3(1.0f));  // back to A's size
  boxC->SetCenter({0.0f, 0.0f, 0.0f});
  Steps(30);
  EXPECT_NE(hitAt(4 + 1.3f, 0), boxB);
  EXPECT_EQ(hitAt(4, 0), boxB);
  EXPECT_EQ(hitAt(0, 6 - 0.3f), boxC);
  // All three rest on the ground where they were put.
  for (RigidBody* body : {&a, &b, &c}) EXPECT_NEAR(body->node().position().y, 0.5f, 0.05f) << body->node().name();
}

TEST_F(BodyTest, DisabledBodyLeavesTheWorldAndComesBackWithItsVelocity) {
  RigidBody& b = Box("B", {0, 10, 0});
  b.SetUseGravity(false);
  b.SetVelocity({0, 0, 6});
  Frames(6);
  b.node().SetActive(false);
  const glm::vec3 p = b.node().position();
  Frames(30);
  EXPECT_EQ(b.node().position(), p);
  b.node().SetActive(true);
  Frames(6);
  EXPECT_NEAR(b.velocity().z, 6.0f, 1e-4f);
  EXPECT_NEAR(b.node().position().z, p.z + 0.6f, 1e-3f);
}

TEST_F(BodyTest, SameSceneRunsTheSameEveryTime) {
  auto run = [this] {
    world.reset();
    world = std::make_unique<World>();
    Ground();
    std::vector<RigidBody*> boxes;
    for (int i = 0; i < 6; ++i) {
      boxes.push_back(&Box("Box", {0.3f * static_cast<float>(i), 1.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i)}));
      boxes.back()->node().SetEulerAngles({10.0f * static_cast<float>(i), 20.0f, 5.0f});
    }
    Seconds(2.0);
    std::vector<glm::vec3> out;
    for (RigidBody* b : boxes) out.push_back(b->node().position());
    return out;
  };
  const auto first = run();
  const auto second = run();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "box " << i;
}

TEST_F(BodyTest, BadMassIsReportedAndReplaced) {
  RigidBody& b = Box("Odd", {0, 10, 0});
  b.SetMass(-3.0f);
  EXPECT_TRUE(Log::Contains("RigidBody on 'Odd': mass -3 is not a positive number"));
  EXPECT_GT(b.mass(), 0.0f);
  Frames(2);
  EXPECT_LT(b.node().position().y, 10.0f);
}

TEST_F(BodyTest, DumpShowsVelocity) {
  RigidBody& b = Box("B", {0, 10, 0});
  b.SetUseGravity(false);
  b.SetVelocity({1, 2, 3});
  nlohmann::json j;
  b.DumpState(j);
  EXPECT_EQ(b.TypeName(), "RigidBody");
  EXPECT_NEAR(j["velocity"][2].get<double>(), 3.0, 1e-4);
}

}  // namespace
}  // namespace flycar::test
