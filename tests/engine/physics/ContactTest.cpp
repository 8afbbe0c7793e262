/*
 * Drops bodies onto static colliders and checks which contacts are reported, to whom and with what
 * data, and where the bodies come to rest. A Recorder on a node collects the contacts sent to that
 * node, and Seconds or Frames runs the world so that they arrive. Several tests then move, scale,
 * disable or deactivate something between two runs, to show that the physics world follows the
 * nodes. Expected heights come from the geometry: a box 1 m high resting on a surface at height 0
 * has its node at 0.5.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/PhysicsFixture.h"

namespace flycar::test {
namespace {

class ContactTest : public PhysicsTest {};

TEST_F(ContactTest, DroppedBoxReportsOneContactAtItsFallSpeedToBothSides) {
  Node& ground = Ground("Road");
  auto& groundSeen = ground.AddComponent<Recorder>();
  RigidBody& box = Box("Box", {0, 5.5f, 0});  // bottom face 5 m above the ground
  auto& boxSeen = box.node().AddComponent<Recorder>();
  Seconds(3.0);  // lands, bounces a little and rests: one lasting contact

  ASSERT_EQ(boxSeen.contacts.size(), 1u);
  ASSERT_EQ(groundSeen.contacts.size(), 1u);
  // From v² = 2gh. The tolerance of 0.35 below leaves room for the fixed step: at 60 steps a
  // second, gravity adds about 0.16 m/s in each.
  const float fallSpeed = std::sqrt(2.0f * 9.81f * 5.0f);  // 9.9 m/s
  const auto& hit = boxSeen.contacts[0];
  EXPECT_NEAR(hit.relativeVelocity.y, -fallSpeed, 0.35f);
  EXPECT_NEAR(glm::length(hit.relativeVelocity), fallSpeed, 0.35f);
  EXPECT_EQ(hit.node, &ground);
  EXPECT_EQ(hit.other, ground.GetComponent<Collider>());
  ASSERT_FALSE(hit.points.empty());
  EXPECT_EQ(hit.points[0].thisCollider, box.node().GetComponent<Collider>());
  EXPECT_GT(hit.points[0].normal.y, 0.9f);  // pointing from the ground toward the box
  EXPECT_NEAR(hit.points[0].point.y, 0.0f, 0.3f);

  // The same contact from the other side: node, relative velocity and normal are all turned round,
  // so each receiver reads the event from its own point of view.
  const auto& seenByGround = groundSeen.contacts[0];
  EXPECT_EQ(seenByGround.node, &box.node());
  EXPECT_NEAR(seenByGround.relativeVelocity.y, fallSpeed, 0.35f);
  EXPECT_LT(seenByGround.points[0].normal.y, -0.9f);
}

TEST_F(ContactTest, SeparatingAndTouchingAgainIsANewContact) {
  Ground();
  RigidBody& ball = Box("Ball", {0, 2.5f, 0});
  auto& seen = ball.node().AddComponent<Recorder>();
  Seconds(2.0);
  ASSERT_EQ(seen.contacts.size(), 1u);
  // At 6 m/s the box rises about 1.8 m and is back after some 1.2 s, well within the 2 s run.
  ball.AddForce({0, 6, 0}, ForceMode::VelocityChange);  // hop
  Seconds(2.0);
  EXPECT_EQ(seen.contacts.size(), 2u);
}

TEST_F(ContactTest, ContactPointsNameTheChildColliderThatWasHit) {
  Ground();
  // A body whose compound has a chassis and, hanging low on one side, a "fan".
  Node& car = world->CreateNode("Car");
  car.SetPosition({0, 3, 0});
  Node& chassis = car.CreateChild("Chassis");
  chassis.AddComponent<BoxCollider>(glm::vec3(2, 0.5f, 4));
  Node& fan = car.CreateChild("Fan");
  fan.SetTag("FAN");
  // The fan's centre is at 3 - 1 = 2 m and its lowest point at 1.6 m, while the chassis reaches
  // down to 2.75 m, so the fan touches first. Frozen rotation keeps the car level on the way down.
  fan.SetLocalPosition({1.5f, -1.0f, 0});
  auto& fanCollider = fan.AddComponent<SphereCollider>(0.4f);
  auto& body = car.AddComponent<RigidBody>();
  body.SetMass(50);
  body.SetConstraints(Freeze::Rotation);
  auto& seen = car.AddComponent<Recorder>();
  Seconds(1.5);
  ASSERT_FALSE(seen.contacts.empty());
  const auto& first = seen.contacts[0];
  ASSERT_FALSE(first.points.empty());
  EXPECT_EQ(first.points[0].thisCollider, &fanCollider);
  EXPECT_TRUE(first.points[0].thisCollider->node().CompareTag("FAN"));
  EXPECT_EQ(first.points[0].otherCollider->node().name(), "Ground");
}

TEST_F(ContactTest, StaticColliderMovedByCodeIsHitWhereItsNodeIsNow) {
  // A road segment with many static children jumps by a grid period.
  Node& segment = world->CreateNode("Segment");
  segment.SetTag("Road");
  segment.AddComponent<BoxCollider>(glm::vec3(20, 1, 20)).SetCenter({0, -0.5f, 0});
  for (int i = 0; i < 50; ++i) {
    Node& post = segment.CreateChild("Post");
    // Ten places along x from -9 to 9, each used by five posts, all at z = 8 and so out of the way
    // of the box dropped at the centre.
    post.SetLocalPosition({-9.0f + static_cast<float>(i % 10) * 2.0f, 0.5f, 8.0f});
    post.AddComponent<BoxCollider>(glm::vec3(0.2f));
  }
  Frames(2);
  segment.SetPosition({0, 0, 1320.62f});
  RigidBody& box = Box("Box", {0, 3, 1320.62f});
  auto& seen = box.node().AddComponent<Recorder>();
  Seconds(2.0);
  EXPECT_NEAR(box.node().position().y, 0.5f, 0.05f);  // rests on the moved segment
  ASSERT_FALSE(seen.contacts.empty());
  EXPECT_EQ(seen.contacts[0].node, &segment);

  // A collider left behind would hold this box at 0.5. In free fall it drops about 4.9 m in the
  // second, to near -1.9.
  RigidBody& old = Box("Old", {0, 3, 0});  // nothing is left at the old place
  Seconds(1.0);
  EXPECT_LT(old.node().position().y, -1.0f);
}

TEST_F(ContactTest, StaticCollidersFollowAMovedNodeInsideTheirHierarchy) {
  // The segment is not a root: its colliders move inside the city's static group.
  Node& city = world->CreateNode("City");
  Node& segment = city.CreateChild("Segment");
  Node& slab = segment.CreateChild("Slab");
  slab.SetLocalPosition({0, -0.5f, 0});
  slab.AddComponent<BoxCollider>(glm::vec3(10, 1, 10));
  Node& other = city.CreateChild("Other");
  other.SetLocalPosition({100, -0.5f, 0});
  other.AddComponent<BoxCollider>(glm::vec3(10, 1, 10));
  Frames(2);
  segment.SetPosition({0, 0, 50});
  segment.Rotate({0, 90, 0});
  // Three boxes tell the cases apart: one over the segment's new place, one over a sibling in the
  // same group that must stay put, and one over the old place, where nothing may hold it.
  RigidBody& onMoved = Box("OnMoved", {0, 2, 50});
  RigidBody& onOther = Box("OnOther", {100, 2, 0});
  RigidBody& onOld = Box("OnOld", {0, 2, 0});
  Seconds(2.0);
  EXPECT_NEAR(onMoved.node().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(onOther.node().position().y, 0.5f, 0.05f);
  EXPECT_LT(onOld.node().position().y, -1.0f);
}

TEST_F(ContactTest, BodyAsleepOnAStaticThatMovesAwayWakesAndFalls) {
  Node& slab = Ground("Road", {10, 1, 10});
  RigidBody& box = Box("Box", {0, 0.6f, 0});
  Seconds(4.0);
  // The test means nothing unless the box is asleep: a body still awake would fall without having
  // to be woken.
  ASSERT_TRUE(box.IsSleeping());
  slab.SetPosition({0, -0.5f, 1320.62f});
  Seconds(1.0);
  EXPECT_FALSE(box.IsSleeping());
  EXPECT_LT(box.node().position().y, -2.0f);
}

// Deactivates another node when its own node is first touched.
class Deactivator final : public Component {
 public:
  // Clearing victim makes this act on the first contact alone. The pointer is not owned, so the
  // node must live until then.
  void OnContact(const Contact&) override {
    if (victim) victim->SetActive(false);
    victim = nullptr;
  }
  Node* victim = nullptr;
};

TEST_F(ContactTest, CallbackThatRemovesABodyMidwayLeavesTheOtherEventsSound) {
  Node& ground = Ground();
  auto& groundSeen = ground.AddComponent<Recorder>();
  RigidBody& first = Box("First", {-3, 2, 0});
  RigidBody& second = Box("Second", {3, 2, 0});  // lands in the same step
  // Both boxes start at the same height and so land in the same step. First's event comes before
  // Second's and deactivates Second while that step's events are still being sent out.
  first.node().AddComponent<Deactivator>().victim = &second.node();
  auto& secondSeen = second.node().AddComponent<Recorder>();
  Seconds(1.5);
  EXPECT_FALSE(second.node().ActiveSelf());
  EXPECT_TRUE(secondSeen.contacts.empty());  // inactive by the time its event came
  ASSERT_EQ(groundSeen.contacts.size(), 2u);  // the ground was still told, with sound points
  EXPECT_EQ(groundSeen.contacts[1].node, &second.node());
  ASSERT_FALSE(groundSeen.contacts[1].points.empty());
  // Second is 1 m wide and centred on x = 3, so its contact points lie between about 2.5 and 3.5.
  EXPECT_NEAR(groundSeen.contacts[1].points[0].point.x, 3.0f, 0.6f);
}

TEST_F(ContactTest, ScalingANodeRescalesItsColliders) {
  Node& slab = Ground("Road", {10, 1, 10});
  slab.SetPosition({0, -0.5f, 0});
  RigidBody& box = Box("Box", {0, 3, 0});
  Seconds(2.0);
  ASSERT_NEAR(box.node().position().y, 0.5f, 0.05f);
  slab.SetLocalScale({1, 3, 1});  // now 3 m thick about the same centre: its top at 1 m
  RigidBody& second = Box("Second", {2, 4, 0});
  Seconds(2.0);
  // The slab's centre stays at -0.5 and its half height grows from 0.5 to 1.5, so its top is at 1
  // and the box rests half a metre above that.
  EXPECT_NEAR(second.node().position().y, 1.5f, 0.05f);
}

TEST_F(ContactTest, DisabledColliderLeavesTheWorldAndComesBackWhereItsNodeIs) {
  Node& floor = Ground();
  auto* floorCollider = floor.GetComponent<Collider>();
  floorCollider->SetEnabled(false);
  RigidBody& box = Box("Box", {0, 2, 0});
  Seconds(0.5);
  EXPECT_LT(box.node().position().y, 1.0f);  // fell through
  // Moved while the collider is out of the world, so enabling it must take the node's present
  // place: its top is now at -20, and the box rests at -19.5.
  floor.SetPosition({0, -20.5f, 0});
  floorCollider->SetEnabled(true);
  Seconds(3.0);
  EXPECT_NEAR(box.node().position().y, -19.5f, 0.05f);
}

TEST_F(ContactTest, DisabledComponentAndInactiveNodeGetNoCallbacks) {
  Ground();
  RigidBody& box = Box("Box", {0, 2, 0});
  auto& off = box.node().AddComponent<Recorder>();
  // This second recorder proves that a contact did happen, so the empty list of the disabled one
  // means something.
  auto& on = box.node().AddComponent<Recorder>();
  off.SetEnabled(false);
  Seconds(2.0);
  EXPECT_TRUE(off.contacts.empty());
  EXPECT_EQ(on.contacts.size(), 1u);
}

TEST_F(ContactTest, DeactivatedBodyResumingInPlaceSendsNoNewContact) {
  Ground();
  RigidBody& box = Box("Box", {0, 1.5f, 0});
  auto& seen = box.node().AddComponent<Recorder>();
  Seconds(2.0);
  ASSERT_EQ(seen.contacts.size(), 1u);
  // The box returns to where it already rested. Unlike the hop in
  // SeparatingAndTouchingAgainIsANewContact, this does not count as a new touch.
  box.node().SetActive(false);
  Frames(10);
  box.node().SetActive(true);
  Seconds(1.0);
  EXPECT_EQ(seen.contacts.size(), 1u);
}

TEST_F(ContactTest, TriangleMeshIsStaticGroundAndRejectsBadIndices) {
  auto mesh = std::make_shared<TriangleMesh>();
  mesh->vertices = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
  // Two triangles make the square, both wound so that their normals point up, toward the falling
  // capsule.
  mesh->indices = {0, 2, 1, 0, 3, 2};
  Node& road = world->CreateNode("Mesh");
  road.SetTag("Road");
  road.AddComponent<MeshCollider>(mesh);
  Node& capsuleNode = world->CreateNode("Capsule");
  capsuleNode.SetPosition({0, 3, 0});
  // The 2.0 is the whole height with the round ends, so an upright capsule rests with its centre
  // at 1.0. Frozen rotation keeps it from tipping over.
  capsuleNode.AddComponent<CapsuleCollider>(0.5f, 2.0f);
  capsuleNode.AddComponent<RigidBody>().SetConstraints(Freeze::Rotation);
  Seconds(2.0);
  EXPECT_NEAR(capsuleNode.position().y, 1.0f, 0.05f);

  auto broken = std::make_shared<TriangleMesh>();
  broken->vertices = {{0, 0, 0}, {1, 0, 0}};
  broken->indices = {0, 1, 7};
  world->CreateNode("Broken").AddComponent<MeshCollider>(broken);
  EXPECT_TRUE(Log::Contains("MeshCollider on 'Broken': index 7 is out of range (2 vertices)"));

  Node& onBody = world->CreateNode("MeshOnBody");
  onBody.AddComponent<RigidBody>();
  onBody.AddComponent<MeshCollider>(mesh);
  EXPECT_TRUE(Log::Contains("triangle meshes are static only"));
}

TEST_F(ContactTest, RaycastFindsTheColliderAndSkipsTriggers) {
  Node& ground = Ground("Road");
  Node& zone = world->CreateNode("Zone");
  zone.SetPosition({0, 5, 0});
  // The zone spans heights 3 to 7, right across the ray. Were it not skipped, the hit would come
  // at distance 3 instead of 10.
  zone.AddComponent<BoxCollider>(glm::vec3(4)).SetTrigger(true);
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast({0, 10, 0}, {0, -1, 0}, 100.0f, hit));
  EXPECT_EQ(hit.collider, ground.GetComponent<Collider>());
  EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
  EXPECT_FALSE(physics.Raycast({0, 10, 0}, {0, 1, 0}, 100.0f, hit));
}

}  // namespace
}  // namespace flycar::test
