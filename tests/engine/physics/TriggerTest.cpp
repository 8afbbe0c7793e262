#include <algorithm>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/physics/SphereCollider.h"
#include "engine/physics/PhysicsFixture.h"

namespace flycar::test {
namespace {

class TriggerTest : public PhysicsTest {
 protected:
  // A static trigger box around (0, 0, 10), and a body sliding along z through it.
  TriggerTest() {
    zone = &world->CreateNode("Zone");
    zone->SetPosition({0, 0, 10});
    zoneCollider = &zone->AddComponent<BoxCollider>(glm::vec3(4, 4, 4));
    zoneCollider->SetTrigger(true);
    zoneSeen = &zone->AddComponent<Recorder>();
    car = &Box("Car", {0, 0, 0});
    car->SetUseGravity(false);
    car->node().SetTag("Player");
    carSeen = &car->node().AddComponent<Recorder>();
  }
  Node* zone;
  BoxCollider* zoneCollider;
  Recorder* zoneSeen;
  RigidBody* car;
  Recorder* carSeen;
};

TEST_F(TriggerTest, EnterAndExitOnceEachToBothSides) {
  car->SetVelocity({0, 0, 10});
  Seconds(0.8);  // inside for a while
  EXPECT_EQ(zoneSeen->enters.size(), 1u);
  EXPECT_EQ(carSeen->enters.size(), 1u);
  EXPECT_TRUE(zoneSeen->exits.empty());
  Seconds(1.2);  // out the other side
  ASSERT_EQ(zoneSeen->enters.size(), 1u);
  ASSERT_EQ(zoneSeen->exits.size(), 1u);
  ASSERT_EQ(carSeen->exits.size(), 1u);
  EXPECT_TRUE(zoneSeen->enters[0]->node().CompareTag("Player"));
  EXPECT_EQ(carSeen->enters[0], zoneCollider);
  EXPECT_NEAR(car->velocity().z, 10.0f, 1e-4f);  // a trigger does not stop anything
  EXPECT_TRUE(zoneSeen->contacts.empty());
}

TEST_F(TriggerTest, DeactivatingInsideAndComingBackInPlaceSendsNothing) {
  car->node().SetPosition({0, 0, 10});
  Frames(3);
  ASSERT_EQ(zoneSeen->enters.size(), 1u);
  car->node().SetActive(false);
  Frames(10);
  EXPECT_TRUE(zoneSeen->exits.empty());
  car->node().SetActive(true);
  Frames(10);
  EXPECT_EQ(zoneSeen->enters.size(), 1u);
  EXPECT_TRUE(zoneSeen->exits.empty());
}

TEST_F(TriggerTest, DeactivatingInsideAndComingBackElsewhereExitsThenReenters) {
  car->node().SetPosition({0, 0, 10});
  Frames(3);
  car->node().SetActive(false);
  car->node().SetPosition({0, 0, 30});
  car->node().SetActive(true);
  Frames(3);
  EXPECT_EQ(zoneSeen->exits.size(), 1u);
  car->node().SetPosition({0, 0, 10});
  Frames(3);
  EXPECT_EQ(zoneSeen->enters.size(), 2u);
}

TEST_F(TriggerTest, TriggerOnABodyFollowsItAndMeetsStaticColliders) {
  // A stop zone carried by a car: a trigger child of the body.
  Node& stopZone = car->node().CreateChild("StopZone");
  stopZone.SetLocalPosition({0, 0, 3});
  auto& stopCollider = stopZone.AddComponent<SphereCollider>(1.0f);
  stopCollider.SetTrigger(true);
  auto& stopSeen = stopZone.AddComponent<Recorder>();
  EXPECT_EQ(stopCollider.attachedRigidBody(), car);
  Node& wall = world->CreateNode("Wall");
  wall.SetPosition({0, 0, 20});
  wall.AddComponent<BoxCollider>(glm::vec3(10, 10, 1));
  car->SetVelocity({0, 0, 10});
  Seconds(1.65);  // the zone (3 m ahead) reached the wall, the car has not
  // It passed through the fixture's zone on the way (trigger meets trigger), then the wall.
  ASSERT_EQ(stopSeen.enters.size(), 2u);
  EXPECT_EQ(stopSeen.enters[0], zoneCollider);
  EXPECT_EQ(stopSeen.enters[1]->node().name(), "Wall");
  EXPECT_TRUE(carSeen->contacts.empty());
}

TEST_F(TriggerTest, LayersThatDoNotCollideNeverMeetAndPartWhenSwitchedOff) {
  // In the lane x = 5: a second zone on layer 2 under the same root as the first. Across both
  // lanes: a wall on layer 2.
  Node& quiet = zone->CreateChild("QuietZone");
  quiet.SetLayer(2);
  quiet.SetLocalPosition({5, 0, 0});
  quiet.AddComponent<BoxCollider>(glm::vec3(4, 4, 4)).SetTrigger(true);
  auto& quietSeen = quiet.AddComponent<Recorder>();
  Node& wall = world->CreateNode("Wall");
  wall.SetLayer(2);
  wall.SetPosition({2.5f, 0, 20});
  wall.AddComponent<BoxCollider>(glm::vec3(10, 10, 1));
  // In that lane a body on layer 1, which does not meet layer 2; the fixture's car on layer 0
  // drives the lane x = 0.
  Node& ghostNode = world->CreateNode("Ghost");
  ghostNode.SetLayer(1);
  ghostNode.SetPosition({5, 0, 0});
  ghostNode.AddComponent<BoxCollider>(glm::vec3(1.0f));
  auto& ghost = ghostNode.AddComponent<RigidBody>();
  ghost.SetUseGravity(false);
  auto& ghostSeen = ghostNode.AddComponent<Recorder>();
  physics.SetLayersCollide(1, 2, false);
  EXPECT_FALSE(physics.LayersCollide(2, 1));
  EXPECT_TRUE(physics.LayersCollide(0, 2));
  ghost.SetVelocity({0, 0, 10});
  car->SetVelocity({0, 0, 10});
  Seconds(2.5);
  EXPECT_TRUE(ghostSeen.enters.empty());
  EXPECT_TRUE(ghostSeen.contacts.empty());
  EXPECT_TRUE(quietSeen.enters.empty());
  EXPECT_GT(ghostNode.position().z, 22.0f) << "through the wall";
  EXPECT_EQ(zoneSeen->enters.size(), 1u) << "the car on layer 0 meets the zone on layer 0";
  ASSERT_FALSE(carSeen->contacts.empty()) << "and hits the wall on layer 2";
  EXPECT_EQ(carSeen->contacts[0].node, &wall);

  // Switching a pair off while its objects overlap parts them at the next step.
  car->node().SetPosition({5, 0, 10});
  car->SetVelocity(glm::vec3(0.0f));
  Frames(3);
  ASSERT_EQ(quietSeen.enters.size(), 1u);
  EXPECT_TRUE(quietSeen.enters[0]->node().CompareTag("Player"));
  physics.SetLayersCollide(0, 2, false);
  Frames(1);
  EXPECT_EQ(quietSeen.exits.size(), 1u);
  EXPECT_FALSE(physics.LayersCollide(0, 2));
  EXPECT_FALSE(physics.LayersCollide(0, 40));
}

TEST_F(TriggerTest, TurnedZoneMeetsWhatIsInsideItNotWhatIsInsideItsBounds) {
  // The 4 m zone turned 45 degrees about y: a diamond reaching 2.83 m along x and z, with its
  // faces 2 m from the centre across the diagonals. Its bounds reach 2.83 m everywhere.
  zone->SetRotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
  car->node().SetPosition({0, 0, -50});
  struct Case {
    const char* what;
    bool sphere;  // a ball of radius 0.5, or a 1 m box
    glm::vec2 offset;  // from the zone's centre, x and z
    bool inside;
  } cases[] = {
      {"box across a face", false, {1.7f, 1.7f}, true},
      {"box in the bounds' corner, off the face", false, {2.5f, 2.5f}, false},
      {"box touching the diamond's tip", false, {3.2f, 0.0f}, true},
      {"box beyond the tip", false, {3.5f, 0.0f}, false},
      {"ball across a face", true, {1.6f, 1.6f}, true},
      {"ball in the bounds' corner, off the face", true, {2.2f, 2.2f}, false},
  };
  for (const Case& c : cases) {
    Node& n = world->CreateNode(c.what);
    n.SetPosition(glm::vec3(c.offset.x, 0.0f, 10.0f + c.offset.y));
    Collider& collider = c.sphere ? static_cast<Collider&>(n.AddComponent<SphereCollider>(0.5f))
                                  : static_cast<Collider&>(n.AddComponent<BoxCollider>(glm::vec3(1.0f)));
    n.AddComponent<RigidBody>().SetUseGravity(false);
    zoneSeen->enters.clear();
    Frames(2);
    const bool entered = std::count(zoneSeen->enters.begin(), zoneSeen->enters.end(), &collider) == 1;
    EXPECT_EQ(entered, c.inside) << c.what;
    world->Destroy(n);
    Frames(1);
  }
}

TEST_F(TriggerTest, EachColliderOfABodyEntersAndLeavesOnItsOwn) {
  // A body of two boxes 2 m apart along z driving through the zone (z 8 to 12).
  Node& train = world->CreateNode("Train");
  Node& back = train.CreateChild("Back");  // made first: removing it moves the front's place
  back.SetLocalPosition({0, 0, -1});
  auto& backCollider = back.AddComponent<BoxCollider>(glm::vec3(1.0f));
  Node& front = train.CreateChild("Front");
  front.SetLocalPosition({0, 0, 1});
  auto& frontCollider = front.AddComponent<BoxCollider>(glm::vec3(1.0f));
  auto& body = train.AddComponent<RigidBody>();
  body.SetUseGravity(false);
  auto& trainSeen = train.AddComponent<Recorder>();
  car->node().SetPosition({0, 0, -50});
  body.SetVelocity({0, 0, 10});
  Seconds(1.0);  // the body's centre at 10: both boxes inside
  ASSERT_EQ(zoneSeen->enters.size(), 2u);
  EXPECT_EQ(zoneSeen->enters[0], &frontCollider);
  EXPECT_EQ(zoneSeen->enters[1], &backCollider);
  EXPECT_EQ(trainSeen.enters.size(), 2u) << "the body's node hears each of its colliders";
  EXPECT_TRUE(zoneSeen->exits.empty());

  // Taking one collider out of the body inside the zone: no exit for it, and the other one,
  // now in another place of the body's compound, is still the same pair.
  backCollider.SetEnabled(false);
  Frames(3);
  EXPECT_EQ(zoneSeen->enters.size(), 2u);
  EXPECT_TRUE(zoneSeen->exits.empty());
  Seconds(1.0);
  ASSERT_EQ(zoneSeen->exits.size(), 1u);
  EXPECT_EQ(zoneSeen->exits[0], &frontCollider);
}

TEST_F(TriggerTest, BodyAsleepInsideAZoneStaysInsideUntilItMovesOut) {
  Ground();
  car->node().SetPosition({0, 0, -50});
  RigidBody& crate = Box("Crate", {0, 0.6f, 10});
  Seconds(4.0);
  ASSERT_TRUE(crate.IsSleeping());
  EXPECT_EQ(zoneSeen->enters.size(), 1u);
  EXPECT_TRUE(zoneSeen->exits.empty());
  crate.node().SetPosition({0, 0.6f, 30});
  Frames(2);
  EXPECT_EQ(zoneSeen->exits.size(), 1u);
}

}  // namespace
}  // namespace flycar::test
