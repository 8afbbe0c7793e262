/*
 * Exercises what happens to a car's doors, attached parts, wheel models and loose tyres. For the
 * parts, hand-made contacts go straight to HeadParent and a frame is then stepped, since a broken
 * part leaves the world and its loose copy is looked up only after that. For the wheels, real
 * physics runs on a street and the model's rotation is compared with the wheel it follows. The
 * tyre test steps through time to bracket when each phase of Anim begins and ends.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/Templates.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"
#include "game/vehicle/Anim.h"
#include "game/vehicle/ChildDestroy.h"
#include "game/vehicle/HeadParent.h"
#include "game/vehicle/WheelAlignment.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// A car body held in place with two hinged doors and two breakable parts with colliders of
// their own, each with the template of its loose copy.
class Parts : public WorldTest {
 protected:
  Parts() {
    PhysicsWorld::Install(*world);
    car = &world->CreateNode("fly_car_1");
    car->SetPosition({0, 5, 0});
    car->AddComponent<BoxCollider>(glm::vec3(1.8f, 0.7f, 4.2f));
    auto& body = car->AddComponent<RigidBody>();
    body.SetMass(1500.0f);
    body.SetConstraints(Freeze::All);
    head = &car->AddComponent<HeadParent>();
    for (const char* name : {"DoorLeft", "DoorRight"}) {
      Node& door = car->CreateChild(name);
      // Index 4 is the first letter after "Door", so 'L' puts the door on the -x side and 'R' on
      // the +x side.
      door.SetLocalPosition({name[4] == 'L' ? -0.95f : 0.95f, 0.0f, 0.0f});
      door.AddComponent<BoxCollider>(glm::vec3(0.06f, 0.5f, 1.0f));
      door.AddComponent<RigidBody>().SetMass(18.0f);
      auto& hinge = door.AddComponent<Joint>();
      // The door box is 1 m long in z, so the anchor at +0.5 puts the hinge on its front edge.
      hinge.SetAnchor({0, 0, 0.5f});
      hinge.SetConnectedBody(&body);
      hinge.SetAngularYMotion(JointMotion::Free);  // the car's start locks it
      (name[4] == 'L' ? head->DoorLeft : head->DoorRight) = door;
    }
    bumper = &Part("BumperFront", {0, -0.2f, 2.2f});
    mirror = &Part("MirrorL", {-1.0f, 0.4f, 0.5f});
    // The car's start runs in this frame. Without it the doors would still have the free motion
    // set above when a test begins.
    Frames(1);
  }

  // The template's name and MyPrefab must match, because Loose() finds the copy in the world by
  // that same name. The part's own collider lets Hit() aim a contact at it.
  Node& Part(const std::string& name, const glm::vec3& at) {
    Templates::Register("Loose" + name, [](Node&) {});
    Node& n = car->CreateChild(name);
    n.SetLocalPosition(at);
    n.AddComponent<BoxCollider>(glm::vec3(0.3f));
    n.AddComponent<ChildDestroy>().MyPrefab = "Loose" + name;
    return n;
  }
  // A contact on one of the car's colliders at a relative speed.
  void Hit(Node& on, float speed) { Hit(on, glm::vec3(0.0f, 0.0f, -speed)); }
  // Fills in just the relative velocity and the car-side collider. The target node needs a
  // BoxCollider, since that is how the contact names what was struck.
  void Hit(Node& on, const glm::vec3& relativeVelocity) {
    Contact c;
    c.relativeVelocity = relativeVelocity;
    ContactPoint p;
    p.thisCollider = on.GetComponent<BoxCollider>();
    c.points.push_back(p);
    head->OnContact(c);
  }
  JointMotion DoorY(const Ref<Node>& door) const { return door->GetComponent<Joint>()->angularYMotion(); }
  bool Loose(const std::string& name) const { return world->Find("Loose" + name) != nullptr; }

  Node* car;
  HeadParent* head;
  Node* bumper;
  Node* mirror;
};

TEST_F(Parts, StartLocksTheDoors) {
  EXPECT_FALSE(head->IsMotionFree);
  EXPECT_EQ(DoorY(head->DoorLeft), JointMotion::Locked);
  EXPECT_EQ(DoorY(head->DoorRight), JointMotion::Locked);
}

// The limit applies to the length of the relative velocity and is strict: (0, -6, -8) gives
// sqrt(36 + 64) = 10 and breaks nothing, though 10.1 does.
TEST_F(Parts, ExactlyTenBreaksNothingJustAboveBreaksThePartAndFreesTheDoorsOnce) {
  // The Ref turns false once the node is destroyed, so the test can ask about the bumper without
  // using the raw pointer left in the fixture.
  const Ref<Node> bumperRef(*bumper);
  const glm::vec3 where = bumper->position();
  Hit(*bumper, glm::vec3(0.0f, -6.0f, -8.0f));  // exactly 10, aslant
  Frames(1);
  EXPECT_TRUE(bumperRef);
  EXPECT_FALSE(Loose("BumperFront"));
  EXPECT_FALSE(head->IsMotionFree);
  EXPECT_EQ(DoorY(head->DoorLeft), JointMotion::Locked);

  Hit(*bumper, 10.1f);
  Hit(*bumper, 30.0f);  // a second point of the same impact before the part is gone: one copy
  // The doors are checked before the next frame because the contact itself frees them, while the
  // part's removal needs the frame below.
  EXPECT_TRUE(head->IsMotionFree);
  EXPECT_EQ(DoorY(head->DoorLeft), JointMotion::Free);
  EXPECT_EQ(DoorY(head->DoorRight), JointMotion::Free);
  Frames(1);
  EXPECT_FALSE(bumperRef);
  Node* loose = world->Find("LooseBumperFront");
  ASSERT_NE(loose, nullptr);
  EXPECT_NEAR(glm::distance(loose->position(), where), 0.0f, 1e-4f);
  int copies = 0;
  // Find() would return one node and hide a duplicate, so the copies are counted through the tag
  // that untagged nodes share.
  for (Node* n : world->FindAllWithTag("Untagged")) copies += n->name() == "LooseBumperFront" ? 1 : 0;
  EXPECT_EQ(copies, 1);
}

TEST_F(Parts, ASecondHardContactBreaksTheNextPartItTouchesAndLeavesTheDoorsAlone) {
  Hit(*bumper, 15.0f);
  Frames(1);
  // Something else locks a door again: the second contact does not touch the doors.
  head->DoorLeft->GetComponent<Joint>()->SetAngularYMotion(JointMotion::Locked);
  const Ref<Node> mirrorRef(*mirror);
  Hit(*mirror, 15.0f);
  Frames(1);
  EXPECT_FALSE(mirrorRef);
  EXPECT_TRUE(Loose("MirrorL"));
  EXPECT_EQ(DoorY(head->DoorLeft), JointMotion::Locked);
  EXPECT_TRUE(head->IsMotionFree);
}

// The body's collider belongs to no breakable part, so each hit takes the next one left: first the
// bumper, then the mirror, in the order the fixture added them.
TEST_F(Parts, AHardContactOnTheBodyBreaksTheNextPartStillOnTheCar) {
  Hit(*car, 20.0f);
  Frames(1);
  EXPECT_TRUE(Loose("BumperFront"));
  EXPECT_FALSE(Loose("MirrorL"));
  Hit(*car, 20.0f);
  Frames(1);
  EXPECT_TRUE(Loose("MirrorL"));
  Hit(*car, 20.0f);  // nothing left to break: only the doors, already free
  Frames(1);
  EXPECT_TRUE(head->IsMotionFree);
}

// A body with four wheels on a street; the front-left wheel carries a model.
class Wheels : public WorldTest {
 protected:
  Wheels() {
    PhysicsWorld::Install(*world);
    Node& ground = world->CreateNode("Street");
    ground.SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>(glm::vec3(400, 1, 400));
    car = &world->CreateNode("Car");
    car->SetPosition({0, 0.05f, 0});
    car->AddComponent<BoxCollider>(glm::vec3(1.8f, 0.6f, 4.0f)).SetCenter({0, 0.8f, 0});
    body = &car->AddComponent<RigidBody>();
    body->SetMass(1200.0f);
    body->SetCenterOfMass({0, 0.4f, 0});
    for (int i = 0; i < 4; ++i) {
      Node& n = car->CreateChild("Wheel");
      // Even indices are on the left and the first two in front, so index 0 is at (-0.8, 0.57,
      // 1.3) and index 3 at (0.8, 0.57, -1.3).
      n.SetLocalPosition({i % 2 ? 0.8f : -0.8f, 0.57f, i < 2 ? 1.3f : -1.3f});
      Wheel& w = n.AddComponent<Wheel>();
      if (i == 0) wheel = &w;
    }
    model = &wheel->node().CreateChild("WheelModel");
    alignment = &model->AddComponent<WheelAlignment>();
    alignment->correspondingCollider = *wheel;
  }
  Node* car;
  RigidBody* body;
  Wheel* wheel;
  Node* model;
  WheelAlignment* alignment;
};

TEST_F(Wheels, ModelFacesTheSteerAngleOffItsWheel) {
  wheel->steerAngle = 30.0f;
  car->SetEulerAngles({0, 70, 0});
  Frames(1);
  // The car is yawed by 70 degrees so that a world heading cannot pass for a steer angle: the
  // model should face about 100 in the world, and removing the wheel node's rotation leaves 30.
  const glm::quat off = glm::inverse(wheel->node().rotation()) * model->rotation();
  const glm::vec3 forward = off * glm::vec3(0, 0, 1);
  // Standing still it has not rolled: the offset is the steer about the wheel's up axis.
  EXPECT_NEAR(alignment->rotationValue, 0.0f, 1.0f);
  EXPECT_NEAR(glm::degrees(std::atan2(forward.x, forward.z)), 30.0f, 1.0f);
  EXPECT_NEAR(forward.y, 0.0f, 0.02f);
}

// One revolution per minute is 360 degrees in 60 seconds, hence six degrees a second. The expected
// roll comes from the distance covered, so a car that slows down still gives a fair comparison.
TEST_F(Wheels, ModelRollsSixDegreesPerRevolutionPerMinuteEachSecond) {
  Frames(30);
  body->SetVelocity({0, 0, 5.0f});
  const float startZ = car->position().z;
  // The roll gathered while the car settles on its wheels is subtracted, so only the measured
  // second counts.
  const float startRoll = alignment->rotationValue;
  Seconds(1.0);
  const float travelled = car->position().z - startZ;
  ASSERT_GT(travelled, 3.0f);
  // Rolling without slip: one turn (360 degrees) per circumference travelled.
  const float expected = travelled / (2.0f * 3.14159265f * wheel->radius()) * 360.0f;
  EXPECT_NEAR(alignment->rotationValue - startRoll, expected, expected * 0.08f);
  EXPECT_GT(alignment->rotationValue, 360.0f) << "grows without wrapping";
}

TEST_F(Wheels, WithoutAWheelTheModelIsLeftAlone) {
  alignment->correspondingCollider = Ref<Wheel>();
  // A distinctive pose, together with a steered wheel, would reveal either a reset to identity or
  // a turn toward the steer angle.
  model->SetLocalEulerAngles({0, 0, 90});
  const glm::quat before = model->localRotation();
  wheel->steerAngle = 20.0f;
  Frames(10);
  EXPECT_EQ(model->localRotation(), before);
  EXPECT_EQ(alignment->rotationValue, 0.0f);
}

TEST_F(Wheels, LooseTyreHoversASecondWithItsPuffThenDrops) {
  Templates::Register("TirePop", [](Node&) {});
  for (bool kinematic : {false, true}) {
    SCOPED_TRACE(kinematic);
    Node& tyre = world->CreateNode("LooseTyre");
    tyre.SetPosition({20, 3, 0});
    tyre.SetEulerAngles({0, 40, 90});
    tyre.AddComponent<BoxCollider>(glm::vec3(0.6f, 0.2f, 0.6f));
    auto& rb = tyre.AddComponent<RigidBody>();
    rb.SetMass(12.0f);
    rb.SetUseGravity(false);
    rb.SetKinematic(kinematic);
    // Only the dynamic body gets a velocity, which Anim must cancel within the first frame. At 3
    // m/s a frame of 1/60 s drifts 0.05 m, inside the 0.1 m allowed for the puff's position.
    if (!kinematic) rb.SetVelocity({3, 0, 0});
    tyre.AddComponent<Anim>();
    Frames(1);
    Node* pop = world->Find("TirePop");
    ASSERT_NE(pop, nullptr);
    const Ref<Node> popRef(*pop);
    EXPECT_NEAR(glm::distance(pop->position(), glm::vec3(20, 3, 0)), 0.0f, 0.1f);
    EXPECT_EQ(pop->rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_NEAR(glm::length(rb.velocity()), 0.0f, 1e-3f);
    Seconds(0.9);
    EXPECT_NEAR(tyre.position().y, 3.0f, 0.02f);
    // This reaches about 1.4 s, some 0.4 s into the fall. At 9.81 m/s² that is a drop of roughly
    // 0.78 m, enough to pass below 2.5.
    Seconds(0.5);
    EXPECT_LT(tyre.position().y, 2.5f);
    EXPECT_FALSE(rb.isKinematic());
    EXPECT_TRUE(rb.useGravity());
    Seconds(8.4);  // 9.8 s after the puff appeared
    EXPECT_TRUE(popRef);
    Seconds(0.3);
    EXPECT_FALSE(popRef);
    // Clears away the fallen tyre before the second pass creates another with the same name and
    // starting place.
    world->Destroy(tyre);
    Frames(1);
  }
}

}  // namespace
}  // namespace flycar::test
