/*
 * Drives the player's car in a started level and reads the outcome from its scene nodes. One test
 * holds the throttle and left keys and compares the wheel models with the wheels' state. The other
 * runs the car into a building and checks what comes loose.
 */
#include <gtest/gtest.h>

#include "engine/physics/Joint.h"
#include "engine/physics/Wheel.h"
#include "game/vehicle/HeadParent.h"
#include "game/vehicle/WheelAlignment.h"
#include "integration/LevelFixture.h"

namespace flycar::test {
namespace {

using PlayerCarParts = LevelTest;

TEST_F(PlayerCarParts, WheelModelsTurnWithTheSteeringAndRoll) {
  StartLevel(0);
  Hold(Key::Up, true);
  Hold(Key::Left, true);
  Seconds(1.0);
  WheelAlignment* front = Controller().frontLeft.wheel->node().GetComponentInChildren<WheelAlignment>();
  WheelAlignment* rear = Controller().rearLeft.wheel->node().GetComponentInChildren<WheelAlignment>();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(rear, nullptr);
  const Wheel& wheel = *Controller().frontLeft.wheel;
  ASSERT_LT(wheel.steerAngle, -5.0f);
  // The axle (the model's x axis) shows the steer whatever the roll.
  const glm::vec3 axle = glm::inverse(wheel.node().rotation()) * front->node().Right();
  // The inverse wheel rotation removes the car's heading, leaving steer and roll. A steer of -30
  // degrees puts the axle at about (0.87, 0, 0.5), and atan2(-0.5, 0.87) gives -30 back.
  EXPECT_NEAR(glm::degrees(std::atan2(-axle.z, axle.x)), wheel.steerAngle, 1.0f);
  EXPECT_GT(rear->rotationValue, 90.0f);  // rolling forward
}

TEST_F(PlayerCarParts, AHardCrashBreaksAPartOffAndFreesTheDoors) {
  StartLevel(0);
  auto* head = Car().node().GetComponent<HeadParent>();
  ASSERT_NE(head, nullptr);
  ASSERT_TRUE(head->DoorLeft);
  EXPECT_EQ(head->DoorLeft->GetComponent<Joint>()->angularYMotion(), JointMotion::Locked);
  Node& building = Named("Building");
  const auto* box = building.GetComponent<BoxCollider>();
  Car().node().SetPositionAndRotation(
      {building.position().x, 0.0f, building.position().z - box->size().z * 0.5f - 8.0f}, glm::quat(1, 0, 0, 0));
  Frames(1);
  SetSpeed(60.0f);
  ASSERT_TRUE(StepUntil([&] { return Car().collisionCount >= 1; }, 120));
  Frames(2);
  EXPECT_TRUE(head->IsMotionFree);
  EXPECT_EQ(head->DoorLeft->GetComponent<Joint>()->angularYMotion(), JointMotion::Free);
  EXPECT_EQ(head->DoorRight->GetComponent<Joint>()->angularYMotion(), JointMotion::Free);
  EXPECT_EQ(Car().node().Child("BumperFront"), nullptr);
  // The part has left the car's children but still exists in the world under a prefixed name,
  // which tells breaking off apart from being destroyed.
  EXPECT_NE(world->Find("fly_car_1_BumperFront"), nullptr);
  EXPECT_NE(Car().node().Child("MirrorL"), nullptr);  // one part per hard contact
}

}  // namespace
}  // namespace flycar::test
