/*
 * Checks the rotor's spin and the way a fan breaks off its car. Calling ItsMe() turns the fan into
 * a separate body that disappears after a delay, and the main fan also sets a flag on DriveMe,
 * whose own driving stays disabled here.
 */
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/vehicle/DriveMe.h"
#include "game/vehicle/Fan.h"
#include "game/vehicle/FanRotate.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using Fans = test::WorldTest;

TEST_F(Fans, SpinnerTurnsTwentyDegreesAFrameAboutItsOwnZOnlyWhileOn) {
  Node& rotor = world->CreateNode("Rotor");
  rotor.SetEulerAngles({-90.0f, 0.0f, 0.0f});
  auto& spinner = rotor.AddComponent<FanRotate>();
  const glm::vec3 axis = rotor.Forward();
  Frames(3);  // the first frame turns it too (Start precedes the first Update)
  // Removing the starting rotation leaves just the turn made since: 3 frames of 20 degrees give
  // 60.
  const glm::quat turned = glm::inverse(EulerToQuat({-90.0f, 0.0f, 0.0f})) * rotor.rotation();
  EXPECT_NEAR(glm::degrees(glm::angle(turned)), 60.0f, 0.01f);
  EXPECT_NEAR(glm::distance(rotor.Forward(), axis), 0.0f, 1e-5f);  // the spin axis stays put
  spinner.SetEnabled(false);
  const glm::quat before = rotor.rotation();
  Frames(3);
  EXPECT_EQ(rotor.rotation(), before);
}

TEST_F(Fans, BreaksOffOnceAsAFreeBodyAndOnlyTheMainFanGroundsTheCar) {
  Node& car = world->CreateNode("fly_car_1");
  car.AddComponent<RigidBody>();
  auto& drive = car.AddComponent<DriveMe>();
  drive.SetEnabled(false);  // only its flags matter here
  auto make = [&](const char* name, int imain) -> Fan& {
    Node& n = car.CreateChild(name);
    n.SetTag("FAN");
    n.SetLocalPosition({1.0f, 1.0f, 0.0f});
    n.AddComponent<BoxCollider>();
    auto& fan = n.AddComponent<Fan>();
    fan.DM = drive;
    fan.Imain = imain;
    return fan;
  };
  // Imain decides whether the break reaches DriveMe: 0 leaves IsMainFan false, 1 sets it.
  Fan& side = make("FanL", 0);
  Fan& main = make("FanMain", 1);
  Frames(1);

  side.ItsMe();
  EXPECT_EQ(side.Check, 1);
  EXPECT_FALSE(drive.IsMainFan);
  auto* body = side.node().GetComponent<RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mass(), 5.0f);
  EXPECT_EQ(side.node().parent(), nullptr);  // no longer carried by the car
  side.ItsMe();  // once only
  // Still one body, so the repeated call added nothing.
  EXPECT_EQ(side.node().GetComponentsInChildren<RigidBody>(true).size(), 1u);

  const Ref<Node> broken(side.node());
  // The two waits total 2.9 and 3.1 s, bracketing a lifetime of about three seconds after the
  // break.
  Seconds(2.9);
  EXPECT_TRUE(broken);
  Seconds(0.2);
  EXPECT_FALSE(broken);

  main.ItsMe();
  EXPECT_TRUE(drive.IsMainFan);
}

}  // namespace
}  // namespace flycar
