/*
 * Drives a simulated car and checks how it moves. Each test sets the car's inputs or tuning
 * fields, steps the world with Frames or Seconds, then reads speeds, wheel torques or positions
 * back. Inputs stay as set until a test changes them, so a throttle opened early keeps pushing
 * through later steps. The limits on times and speeds fit the values BuildCar gives the car, and a
 * change to those can move them.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "plugins/vehicle/CarBuilder.h"
#include "plugins/vehicle/FollowCamera.h"
#include "plugins/vehicle/VehicleController.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// A flat road and one car built with the package's defaults.
class VehicleTest : public WorldTest {
 protected:
  // The road box is 1 high and centred at y = -0.5, so its surface lies at y = 0. It reaches 1500
  // to each side of the origin, room enough for the long runs.
  VehicleTest() {
    Node& road = world->CreateNode("Road");
    road.SetTag("Road");
    road.SetPosition({0, -0.5f, 0});
    road.AddComponent<BoxCollider>(glm::vec3(3000, 1, 3000));
    Node& n = world->CreateNode("fly_car_1");
    n.SetTag("Player");
    car = &BuildCar(n);
    Seconds(1.0);  // settle on the suspension
  }
  Node& carNode() { return car->node(); }
  // Seconds until the speed reading reaches the given km/h at full throttle (or -1).
  double TimeTo(float kmh, double limit) {
    // Measured in simulated time, so the result doesn't depend on the machine. The throttle is
    // left open on return, which lets a second call carry on from the speed reached.
    const double start = Time::now;
    car->input.throttle = 1.0f;
    while (Time::now - start < limit) {
      Frames(1);
      if (car->speed() >= kmh) return Time::now - start;
    }
    return -1.0;
  }

  VehicleController* car;
};

TEST_F(VehicleTest, DefaultCarReaches45In3To5SecondsAnd100In8To10) {
  EXPECT_LT(car->speed(), 0.1f);  // at rest it reads nothing
  const double t45 = TimeTo(45.0f, 20.0);
  // The second call starts at 45 km/h, so its time is added to the first. A timeout gives -1 and
  // fails the lower bounds below.
  const double t100 = t45 + TimeTo(100.0f, 20.0);
  std::printf("default car: 45 km/h in %.2f s, 100 km/h in %.2f s\n", t45, t100);
  EXPECT_GE(t45, 3.0);
  EXPECT_LE(t45, 5.0);
  EXPECT_GE(t100, 8.0);
  EXPECT_LE(t100, 10.0);
  EXPECT_GT(car->gear(), 0);  // shifted up on the way
  EXPECT_GT(carNode().position().z, 50.0f);
  EXPECT_NEAR(carNode().position().x, 0.0f, 2.0f);  // about straight ahead
}

TEST_F(VehicleTest, SpeedReadingIsTheBodySpeedInKmh) {
  car->input.throttle = 1.0f;
  Seconds(2.0);
  const float bodySpeed = glm::length(car->rigidBody()->velocity());
  EXPECT_GT(bodySpeed, 3.0f);
  // 3.6 turns metres per second into km/h: 10 m/s reads 36.
  EXPECT_FLOAT_EQ(car->speed(), bodySpeed * 3.6f);
  EXPECT_NEAR(car->forwardSpeed(), car->speed(), 0.1f);
}

TEST_F(VehicleTest, NoEngineTorqueAboveTopSpeedSoTheCarSettlesThere) {
  car->maxSpeed = 60.0f;
  car->input.throttle = 1.0f;
  float highest = 0.0f;
  // 900 frames at 60 a second, or 15 s: time to reach the limit and settle there.
  for (int i = 0; i < 60 * 15; ++i) {
    const float before = car->speed();  // what the next physics step's controller reads
    Frames(1);
    highest = std::max(highest, car->speed());
    // Torque must be zero above 60 and positive below 58. Between the two nothing is asserted,
    // which leaves room for it to fade out.
    if (before > 60.0f) {
      EXPECT_EQ(car->frontLeft.wheel->motorTorque, 0.0f) << "at " << before;
    } else if (before < 58.0f) {
      EXPECT_GT(car->frontLeft.wheel->motorTorque, 0.0f) << "at " << before;
    }
  }
  EXPECT_NEAR(car->speed(), 60.0f, 1.5f);
  EXPECT_LT(highest, 61.5f);
  // A raised top speed (the booster) lets it go on.
  car->maxSpeed = 400.0f;
  // The extra torque makes the short run enough: going from 60 to 90 km/h in 2 s takes over 4 m/s²
  // on average.
  car->engineTorque = 5000.0f;
  Seconds(2.0);
  EXPECT_GT(car->speed(), 90.0f);
}

TEST_F(VehicleTest, StoppedEngineGivesNoTorqueAndTheToggleStartsItAgain) {
  EXPECT_TRUE(car->engineRunning());
  car->ToggleEngine();
  EXPECT_FALSE(car->engineRunning());
  car->input.throttle = 1.0f;
  Seconds(2.0);
  EXPECT_LT(car->speed(), 0.5f);
  EXPECT_EQ(car->rearLeft.wheel->motorTorque, 0.0f);
  // The throttle is still fully open, so the car pulls away again with no new input.
  car->ToggleEngine();
  EXPECT_TRUE(car->engineRunning());
  Seconds(2.0);
  EXPECT_GT(car->speed(), 15.0f);
}

TEST_F(VehicleTest, ReverseGearDrivesBackwardsAndFirstGearForwardAgain) {
  car->ShiftTo(-1);
  EXPECT_EQ(car->gear(), -1);
  car->input.throttle = 1.0f;
  Seconds(3.0);
  // forwardSpeed is signed and negative in reverse, while speed is a magnitude, which is why the
  // limit below compares speed.
  EXPECT_LT(car->forwardSpeed(), -10.0f);
  EXPECT_LT(carNode().position().z, -3.0f);
  EXPECT_LE(car->speed(), car->maxReverseSpeed + 1.0f);
  // With the throttle still open, the car must first lose its backward speed before it gains any
  // forward, hence the longer run.
  car->ShiftTo(0);
  EXPECT_EQ(car->gear(), 0);
  Seconds(4.0);
  EXPECT_GT(car->forwardSpeed(), 10.0f);
}

TEST_F(VehicleTest, BrakeAndHandbrakeStopTheCar) {
  car->input.throttle = 1.0f;
  Seconds(3.0);
  // Without real speed first, the stop checked below would prove nothing.
  ASSERT_GT(car->speed(), 30.0f);
  car->input.throttle = 0.0f;
  car->input.brake = 1.0f;
  Seconds(3.0);
  EXPECT_LT(car->speed(), 0.5f);
  // The handbrake alone locks the rear wheels only, and stops the car too.
  car->input.brake = 0.0f;
  car->input.throttle = 1.0f;
  Seconds(3.0);
  car->input.throttle = 0.0f;
  car->input.handbrake = 1.0f;
  // One frame lets the controller pass the input on to the wheels before their torques are read.
  Frames(1);
  EXPECT_FLOAT_EQ(car->rearLeft.wheel->brakeTorque, car->handbrakeTorque);
  EXPECT_EQ(car->frontLeft.wheel->brakeTorque, 0.0f);
  Seconds(4.0);
  EXPECT_LT(car->speed(), 1.0f);
}

TEST_F(VehicleTest, SteeringTurnsRightAndNarrowsWithSpeed) {
  car->input.steer = 1.0f;
  Frames(1);
  EXPECT_NEAR(car->frontLeft.wheel->steerAngle, car->steerAngle, 0.01f);
  EXPECT_EQ(car->rearLeft.wheel->steerAngle, 0.0f);
  car->input.steer = 0.0f;
  car->input.throttle = 1.0f;
  // Top speed and torque are raised so the car can get past highSpeedSteerAtSpeed, where the
  // narrow angle applies in full.
  car->maxSpeed = 400.0f;
  car->engineTorque = 5000.0f;
  while (car->speed() < car->highSpeedSteerAtSpeed + 5.0f && Time::now < 30.0) Frames(1);
  car->input.steer = 0.5f;
  Frames(1);
  EXPECT_NEAR(car->frontRight.wheel->steerAngle, 0.5f * car->highSpeedSteerAngle, 0.01f);
  Seconds(1.0);
  EXPECT_GT(carNode().position().x, 1.0f);  // steering right turns toward +x
}

TEST_F(VehicleTest, HardHitsRaiseDamageAndTheRepairFlagClearsIt) {
  Node& wall = world->CreateNode("Wall");
  wall.SetTag("CITY");
  // The wall is 1 thick, so its near face stands at z = 29.5, straight ahead of the car.
  wall.SetPosition({0, 1, 30});
  wall.AddComponent<BoxCollider>(glm::vec3(20, 4, 1));
  car->input.throttle = 1.0f;
  Seconds(5.0);
  EXPECT_GT(car->damage(), 0.0f);
  car->repairNow = true;
  // The controller acts on the flag in its own step and then lowers it, so one request makes one
  // repair.
  Frames(1);
  EXPECT_EQ(car->damage(), 0.0f);
  EXPECT_FALSE(car->repairNow);
}

TEST_F(VehicleTest, FollowCameraEndsBehindAndAboveItsTarget) {
  Node& cameraNode = world->CreateNode("Main Camera");
  auto& camera = cameraNode.AddComponent<FollowCamera>();
  camera.SetTarget(&carNode());
  EXPECT_EQ(camera.target(), &carNode());
  car->input.throttle = 1.0f;
  Seconds(3.0);
  car->input.steer = 0.6f;  // a curve, then straight on
  Seconds(2.0);
  car->input.steer = 0.0f;
  Seconds(3.0);
  const glm::vec3 toCar = carNode().position() - cameraNode.position();
  const glm::vec3 forward = carNode().Forward();
  // Height is dropped from both directions, so only the heading counts; 0.9 allows about 26
  // degrees between them.
  EXPECT_GT(glm::dot(glm::normalize(glm::vec3(toCar.x, 0, toCar.z)), glm::normalize(glm::vec3(forward.x, 0, forward.z))), 0.9f);
  EXPECT_GT(cameraNode.position().y, carNode().position().y + 1.0f);
  EXPECT_NEAR(glm::length(glm::vec3(toCar.x, 0, toCar.z)), camera.distance, 3.0f);
  EXPECT_GT(glm::dot(cameraNode.Forward(), forward), 0.8f);  // looking the car's way
}

}  // namespace
}  // namespace flycar::test
