#include <gtest/gtest.h>

#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsFixture.h"

namespace flycar::test {
namespace {

// A door hinged at its left edge to a car body, which is held in place.
class JointTest : public PhysicsTest {
 protected:
  JointTest() {
    RigidBody& carBody = Box("Car", {0, 5, 0}, 500.0f, {2, 1, 4});
    carBody.SetConstraints(Freeze::All);
    car = &carBody;
    door = &Box("DoorLeft", {-1.05f, 5, 0.5f}, 20.0f, {0.1f, 1.0f, 1.0f});
    joint = &door->node().AddComponent<Joint>();
    joint->SetAnchor({0, 0, -0.5f});  // hinge along the door's front edge
    joint->SetConnectedBody(car);
    joint->SetAngularYMotion(JointMotion::Locked);
    Frames(2);
  }
  // Kicks the door's free edge sideways.
  void Kick() { door->AddForceAtPosition({-40, 0, 0}, door->node().TransformPoint({0, 0, 0.5f}), ForceMode::Impulse); }
  float Yaw() const {
    float y = door->node().EulerAngles().y;
    return y > 180.0f ? y - 360.0f : y;
  }

  RigidBody* car;
  RigidBody* door;
  Joint* joint;
};

TEST_F(JointTest, LockedDoorHoldsAndFreedDoorSwings) {
  Kick();
  Seconds(0.5);
  EXPECT_NEAR(Yaw(), 0.0f, 1.0f);
  EXPECT_NEAR(door->node().position().y, 5.0f, 0.02f);  // held up against gravity too

  joint->SetAngularYMotion(JointMotion::Free);
  Kick();
  Seconds(0.5);
  EXPECT_GT(std::abs(Yaw()), 20.0f);
  // It turns about the hinge: the hinge point stays where it was.
  const glm::vec3 hinge = door->node().TransformPoint({0, 0, -0.5f});
  EXPECT_NEAR(glm::length(hinge - glm::vec3(-1.05f, 5, 0)), 0.0f, 0.03f);
}

TEST_F(JointTest, DisabledJointLetsGoAndWorldJointHolds) {
  joint->SetEnabled(false);
  Seconds(0.5);
  EXPECT_LT(door->node().position().y, 4.0f);  // falls away

  RigidBody& sign = Box("Sign", {10, 5, 0});
  auto& hook = sign.node().AddComponent<Joint>();  // no connected body: held to the world
  Seconds(0.5);
  EXPECT_NEAR(sign.node().position().y, 5.0f, 0.02f);
  EXPECT_EQ(hook.angularYMotion(), JointMotion::Locked);
}

}  // namespace
}  // namespace flycar::test
