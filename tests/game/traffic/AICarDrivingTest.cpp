/*
 * Exercises a traffic car from single driving steps up to full physics runs: throttle and brake,
 * steering along the path, the stuck check, hits by the player, the stop zone and the activation
 * zone. The fixture supplies a car with its driver, a path group and a marker. Waypoints are added
 * first, and a frame then lets the driver start and collect its path. Some tests call RunCar or
 * GetSteer directly to look at one decision; others let frames or seconds pass, so that physics
 * contacts and timed routines do the work.
 */
#include <gtest/gtest.h>

#include "game/traffic/AITrigger.h"
#include "game/traffic/Trigger.h"
#include "game/traffic/TrafficFixture.h"

namespace flycar::test {
namespace {

TEST_F(TrafficTest, DrivesUpToTopSpeedAndBrakesJustAboveIt) {
  Waypoint({0.0f, 0.0f, 200.0f});
  Frames(1);
  Body().SetVelocity({0.0f, 0.0f, 8.0f});
  // This first call brings Speed in line with the velocity just set, and TopSpeed is then taken
  // from it. Equal values must still mean drive, so the limit is inclusive.
  driver->RunCar();
  driver->TopSpeed = driver->Speed;  // exactly at top speed: still drives
  driver->RunCar();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(WheelAt(i).motorTorque, driver->maxTorque) << i;
    EXPECT_EQ(WheelAt(i).brakeTorque, 0.0f) << i;
  }
  // A hundredth over the limit is enough to swap motor torque for brake torque; the two are not
  // applied together.
  driver->TopSpeed = driver->Speed - 0.01f;
  driver->RunCar();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(WheelAt(i).motorTorque, 0.0f) << i;
    EXPECT_EQ(WheelAt(i).brakeTorque, driver->deaccelarationSpeed) << i;
  }
}

TEST_F(TrafficTest, DefaultsOfANewTrafficCar) {
  AICarDriving fresh;
  EXPECT_EQ(fresh.maxTorque, 20.0f);
  EXPECT_EQ(fresh.deaccelarationSpeed, 20.0f);
  EXPECT_EQ(fresh.maxSteer, 50.0f);
  EXPECT_EQ(fresh.resetTime, 10.0f);
  EXPECT_TRUE(fresh.Reset);
  EXPECT_EQ(fresh.currentObj, 0);
  EXPECT_EQ(fresh.collisionCount, 0);
}

// One steering situation. The expected value is the waypoint's sideways offset in the car's frame
// divided by its horizontal distance, so it runs from -1 (hard left) to 1 (hard right).
struct SteerCase {
  const char* name;
  float carYaw;
  glm::vec3 waypoint;  // world position
  float steer;         // expected, as a fraction of maxSteer
};

class Steering : public TrafficTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(Steering, SteersTowardTheWaypointInTheCarsOwnFrame) {
  const SteerCase& c = GetParam();
  car->SetEulerAngles({0.0f, c.carYaw, 0.0f});
  // The group itself is entry 0 of the path, so moving it and setting currentObj to 0 makes it the
  // target.
  group->SetPosition(c.waypoint);
  Frames(1);
  // Set again because the frame above has already let the driver run and may have moved the index
  // on.
  driver->currentObj = 0;
  driver->GetSteer();
  EXPECT_NEAR(WheelAt(0).steerAngle, c.steer * driver->maxSteer, 1e-3f) << c.name;
  EXPECT_NEAR(WheelAt(1).steerAngle, c.steer * driver->maxSteer, 1e-3f) << c.name;
  EXPECT_NEAR(WheelAt(2).steerAngle, 0.0f, 1e-6f) << "rear wheels never steer";
}

// The half-right case worked out: 30 / sqrt(30 * 30 + 30 * 30) = 0.7071, which with the default
// maxSteer of 50 gives about 35.4 degrees. With a yaw of 90 the car faces +x, so a waypoint at x =
// 40 lies straight ahead and needs no steering.
INSTANTIATE_TEST_SUITE_P(
    Cases, Steering,
    ::testing::Values(SteerCase{"ahead", 0.0f, {0.0f, 0.0f, 40.0f}, 0.0f},
                      SteerCase{"ahead, high above: height is ignored", 0.0f, {0.0f, 30.0f, 40.0f}, 0.0f},
                      SteerCase{"right", 0.0f, {40.0f, 0.0f, 0.0f}, 1.0f},
                      SteerCase{"left", 0.0f, {-40.0f, 0.0f, 0.0f}, -1.0f},
                      SteerCase{"ahead of a car turned to +x", 90.0f, {40.0f, 0.0f, 0.0f}, 0.0f},
                      SteerCase{"half right: 45 degrees", 0.0f, {30.0f, 0.0f, 30.0f}, 0.70710678f}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(TrafficTest, ReachingTheLastWaypointContinuesWithTheFirst) {
  Waypoint({0.0f, 0.0f, 120.0f});
  Node& last = Waypoint({0.0f, 0.0f, 2.0f});  // within reach of the car
  Frames(1);
  // The group counts as a waypoint, so two added waypoints make three entries and the last index
  // is 2.
  ASSERT_EQ(driver->Path.size(), 3u);
  driver->currentObj = 2;
  driver->GetSteer();
  EXPECT_EQ(driver->currentObj, 0);
  // Out of reach, the index stays.
  last.SetPosition({0.0f, 0.0f, 3.6f});
  // The reach ends somewhere between the two distances tried: at 2.0 the index wrapped round to 0,
  // at 3.6 it has to stay at 2.
  driver->currentObj = 2;
  driver->GetSteer();
  EXPECT_EQ(driver->currentObj, 2);
}

TEST_F(TrafficTest, PathIsTheGroupThenItsActiveDescendantsDepthFirstWithoutTheCar) {
  Node& a = Waypoint({0.0f, 0.0f, 70.0f});
  Node& a1 = Waypoint({0.0f, 0.0f, 75.0f}, &a);
  Node& hidden = Waypoint({0.0f, 0.0f, 77.0f}, &a);
  Waypoint({0.0f, 0.0f, 78.0f}, &hidden);  // under an inactive node: left out too
  hidden.SetActive(false);
  Node& b = Waypoint({0.0f, 0.0f, 80.0f});
  // The car itself hangs in the group: it is no waypoint of its own.
  car->SetParent(group);
  // The path is collected at the driver's start, so the hierarchy has to be complete before this
  // frame.
  Frames(1);
  ASSERT_GE(driver->Path.size(), 4u);
  EXPECT_EQ(driver->Path[0].get(), group);
  EXPECT_EQ(driver->Path[1].get(), &a);
  EXPECT_EQ(driver->Path[2].get(), &a1);
  EXPECT_EQ(driver->Path[3].get(), &b);
  // Checked over the whole path because the car's position among the group's children is not what
  // matters here.
  for (const Ref<Node>& p : driver->Path) EXPECT_NE(p.get(), car);
}

TEST_F(TrafficTest, StuckCarIsPutBackOnItsMarkerAtTheTenSecondCheckOnlyWhenResetAllows) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    Waypoint({0.0f, 0.0f, 200.0f});
    // Freezing stops the simulation from moving the body, yet the reset can still place it, as the
    // first round shows.
    Body().SetConstraints(Freeze::All);  // boxed in: it cannot move
    driver->Reset = reset;
    driver->currentObj = 1;
    const glm::vec3 start = car->position();
    // resetTime is 10 s by default: 9.9 s must leave the car alone, and the further 0.2 s carries
    // it past the check.
    Seconds(9.9);
    EXPECT_NEAR(glm::distance(car->position(), start), 0.0f, 1e-3f);
    Seconds(0.2);
    if (reset) {
      EXPECT_NEAR(glm::distance(car->position(), marker->position()), 0.0f, 1e-4f);
      EXPECT_NEAR(car->EulerAngles().y, 90.0f, 1e-3f);
      // The index was set to 1 above, so reading 0 here shows that the reset also restarts the
      // path.
      EXPECT_EQ(driver->currentObj, driver->DefaultValue);
      EXPECT_EQ(driver->DefaultValue, 0);
      EXPECT_TRUE(driver->IsRunnable);
    } else {
      EXPECT_NEAR(glm::distance(car->position(), start), 0.0f, 1e-3f);
    }
    EXPECT_FALSE(driver->IsRoutineRunning("AccidentCheck"));  // once only
    // The second round builds a fresh car.
    world->Destroy(*car);
    // Gives the destroyed car a frame to go away before the new one is built.
    Frames(1);
    car = &traffic::BuildTrafficCar(*world->Find("Cars"), 1, {0.0f, 0.05f, 0.0f}, 0.0f);
    driver = car->GetComponent<AICarDriving>();
    // A car built by hand has no path or marker yet; both must be set before its first frame.
    driver->PathGroup = *group;
    driver->myoldPostionRotation = *marker;
  }
}

TEST_F(TrafficTest, ADrivingCarIsNotReset) {
  Waypoint({0.0f, 0.0f, 200.0f});
  // Just past the 10 s check, so the routine has run and has found the car moving.
  Seconds(10.2);
  EXPECT_GT(car->position().z, 10.0f);
  EXPECT_GT(driver->Speed, 20.0f);
  EXPECT_FALSE(driver->IsRoutineRunning("AccidentCheck"));
}

TEST(StuckCheckRounding, TwoDecimalsTiesToEven) {
  EXPECT_EQ(RoundTo2(1.005), std::nearbyint(1.005 * 100.0) / 100.0);
  // 0.125 * 100 = 12.5 goes down to 12, while 0.375 * 100 = 37.5 goes up to 38. Rounding halves
  // away from zero would give 0.13 for the first.
  EXPECT_EQ(RoundTo2(0.125), 0.12);  // exactly representable tie: to the even neighbour
  EXPECT_EQ(RoundTo2(0.375), 0.38);
  EXPECT_EQ(RoundTo2(-2.3449), -2.34);
}

struct BlastCase {
  const char* carName;
  const char* wreck;  // template expected beside "Bomb_Blast", or null
};

class Hits : public TrafficTest, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(Hits, TwoHitsByThePlayerLeaveTheCarTheThirdBlowsItUp) {
  // All five wrecks are registered for every case, so a missing wreck means the car did not ask
  // for it and not that the template was unknown.
  for (int n = 1; n <= 5; ++n) RegisterMarkerTemplate("car_" + std::to_string(n) + "Blast");
  RegisterMarkerTemplate("Bomb_Blast");
  car->SetName(GetParam().carName);
  Waypoint({0.0f, 0.0f, 200.0f});
  Node& player = world->CreateNode("fly_car_1");
  player.SetTag("Player");
  Node& other = world->CreateNode("Lamp");
  other.SetTag("CITY");
  Frames(1);
  // Follows the node without keeping it alive and turns false once the node is destroyed.
  const Ref<Node> alive(*car);
  TouchBy(other);  // not the player: not counted
  TouchBy(player);
  // A frame has to pass between touches, as touches within one step count as a single hit.
  Frames(1);
  TouchBy(player);
  Frames(1);
  EXPECT_EQ(driver->collisionCount, 2);
  EXPECT_TRUE(alive);
  EXPECT_EQ(world->Find("Bomb_Blast"), nullptr);
  const glm::vec3 where = car->position();
  TouchBy(player);
  TouchBy(player);  // a second collider of the same ram, in the same step: the same hit
  // Still readable here because the car goes away during the next frame, not inside the contact
  // itself.
  EXPECT_EQ(driver->collisionCount, 3);
  Frames(1);
  EXPECT_FALSE(alive);
  Node* bomb = world->Find("Bomb_Blast");
  ASSERT_NE(bomb, nullptr);
  EXPECT_NEAR(glm::distance(bomb->position(), where), 0.0f, 1e-4f);
  int bombs = 0;
  // Find returns one node at most, so the bombs are counted by tag to show that the doubled third
  // touch made a single explosion.
  for (Node* n : world->FindAllWithTag("Untagged")) bombs += n->name() == "Bomb_Blast" ? 1 : 0;
  EXPECT_EQ(bombs, 1);
  for (int n = 1; n <= 5; ++n) {
    const std::string wreck = "car_" + std::to_string(n) + "Blast";
    // With a null wreck this is false for all five names: such a car leaves the bomb but no wreck.
    const bool expected = GetParam().wreck && wreck == GetParam().wreck;
    EXPECT_EQ(world->Find(wreck) != nullptr, expected) << wreck;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, Hits,
                         ::testing::Values(BlastCase{"car_1", "car_1Blast"}, BlastCase{"car_4", "car_4Blast"},
                                           BlastCase{"car_5", "car_5Blast"}, BlastCase{"car_6", nullptr},
                                           BlastCase{"bus", nullptr}),
                         [](const auto& info) { return std::string(info.param.carName); });

TEST_F(TrafficTest, ThreeRealRamsAtWalkingPaceBlowItUp) {
  RegisterMarkerTemplate("car_1Blast");
  RegisterMarkerTemplate("Bomb_Blast");
  Waypoint({0.0f, 0.0f, 200.0f});
  driver->maxTorque = 0.0f;  // a parked car, so the rams are the player's
  const Ref<Node> alive(*car);
  RigidBody& player = PlayerBox({0.0f, 0.05f, -9.0f}, false);
  for (int ram = 1; ram <= 3; ++ram) {
    // Each ram starts again 8 units behind wherever the last one pushed the car, so the contact
    // ends and a new one can begin.
    player.node().SetPositionAndRotation({car->position().x, 0.05f, car->position().z - 8.0f}, car->rotation());
    player.SetVelocity(car->Forward() * 1.4f);  // 5 km/h
    for (int f = 0; f < 600 && driver && driver->collisionCount < ram; ++f) {
      // Set anew each frame, because friction and the contact would otherwise slow the ram down.
      player.SetVelocity(car->Forward() * 1.4f);
      Frames(1);
      // Must come before the loop condition is evaluated again: the driver is destroyed with its
      // car, and the condition reads its collisionCount.
      if (!alive) break;
    }
    if (ram < 3) {
      ASSERT_TRUE(alive) << ram;
      EXPECT_EQ(driver->collisionCount, ram);
    }
  }
  Frames(1);
  EXPECT_FALSE(alive);
  EXPECT_NE(world->Find("car_1Blast"), nullptr);
  EXPECT_NE(world->Find("Bomb_Blast"), nullptr);
}

TEST_F(TrafficTest, StopZoneHoldsTheCarUnderFullBrakeAndItDrivesOnTheFrameAfterThePlayerLeaves) {
  Waypoint({0.0f, 0.0f, 200.0f});
  Seconds(2.0);
  // The car has to be rolling, or the zone would have nothing to stop.
  ASSERT_GT(driver->Speed, 10.0f);
  // The player's car lands right in front of the bumper.
  RigidBody& player = PlayerBox({0.0f, 0.05f, car->position().z + 8.0f}, true);
  Frames(2);
  EXPECT_FALSE(driver->IsRunnable);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(WheelAt(i).brakeTorque, AICarDriving::kFullBrake) << i;
    EXPECT_EQ(WheelAt(i).motorTorque, 0.0f) << i;
  }
  EXPECT_EQ(AICarDriving::kFullBrake, 90000.0f);
  Seconds(1.0);
  // Nearly at rest and not exactly zero, since the solver may leave a small remainder.
  EXPECT_LT(glm::length(Body().velocity()), 0.2f);
  EXPECT_FALSE(driver->IsRunnable);

  // The player drives off: the exit comes in the next physics step, and that frame's driving
  // step releases the brakes.
  player.node().SetPosition({60.0f, 0.05f, 0.0f});
  // One frame must be enough for both the exit and the released brakes.
  Frames(1);
  EXPECT_TRUE(driver->IsRunnable);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(WheelAt(i).brakeTorque, 0.0f) << i;
    EXPECT_EQ(WheelAt(i).motorTorque, driver->maxTorque) << i;
  }
}

TEST_F(TrafficTest, OnlyThePlayerStopsTheCar) {
  Waypoint({0.0f, 0.0f, 200.0f});
  Seconds(1.0);
  Node& stranger = world->CreateNode("car_2");
  // The same 8 units ahead as the player in the stop test, so the distance cannot explain the
  // different outcome.
  stranger.SetPosition({0.0f, 0.05f, car->position().z + 8.0f});
  // Raised by 1 so that the box of height 2 stands on the node's origin instead of being half sunk
  // in the road.
  stranger.AddComponent<BoxCollider>(glm::vec3(2.0f, 2.0f, 2.0f)).SetCenter({0.0f, 1.0f, 0.0f});
  stranger.AddComponent<RigidBody>().SetKinematic(true);
  Frames(2);
  EXPECT_TRUE(driver->IsRunnable);
}

// An activation zone and, built after it as in the level, its own group with one car.
class Zones : public TrafficTest {
 protected:
  Zones() {
    Node& zoneNode = world->CreateNode("TrafficZone");
    zoneNode.SetPosition({300.0f, 0.0f, 0.0f});
    // Centred on x = 300, the box covers x from 280 to 320 and z from -20 to 20. The player's spot
    // at z = -14 is inside, the one at z = -100 outside.
    zoneNode.AddComponent<BoxCollider>(glm::vec3(40.0f, 20.0f, 40.0f)).SetTrigger(true);
    zone = &zoneNode.AddComponent<Trigger>();
    cars = &world->CreateNode("AICars");
    zone->AICars = *cars;
    // Points the fixture's car and driver at the zone's own car, so the tests below act on this
    // one.
    car = &traffic::BuildTrafficCar(*cars, 2, {300.0f, 0.05f, 0.0f}, 0.0f);
    driver = car->GetComponent<AICarDriving>();
    driver->PathGroup = *group;
    driver->myoldPostionRotation = *marker;
    Waypoint({300.0f, 0.0f, 200.0f});
    group->SetPosition({300.0f, 0.0f, 60.0f});
  }
  Trigger* zone;
  Node* cars;
};

TEST_F(Zones, GroupShowsOnlyWhileThePlayerIsInsideAndStartsOnce) {
  RigidBody& player = PlayerBox({0.0f, 0.05f, -100.0f}, true);
  Frames(2);
  EXPECT_FALSE(cars->ActiveSelf());
  // The group is hidden before its car gets a first start, so path and stuck check wait for the
  // player.
  EXPECT_FALSE(driver->started());

  player.node().SetPosition({300.0f, 0.05f, -14.0f});
  Frames(2);
  ASSERT_TRUE(cars->ActiveSelf());
  EXPECT_TRUE(driver->started());
  EXPECT_TRUE(driver->IsRoutineRunning("AccidentCheck"));
  // Well short of the 10 s check, so the routine is still pending when the group is hidden.
  Seconds(3.0);
  const glm::vec3 before = car->position();
  const glm::vec3 lastSeen = driver->MyLastPosition;

  // Hidden: the pending stuck check ends; the car keeps its place and state.
  player.node().SetPosition({0.0f, 0.05f, -100.0f});
  Frames(2);
  EXPECT_FALSE(cars->ActiveSelf());
  EXPECT_FALSE(driver->IsRoutineRunning("AccidentCheck"));
  // Long enough for the check to have fallen due if hiding had merely paused the view of the car.
  Seconds(12.0);
  EXPECT_NEAR(glm::distance(car->position(), before), 0.0f, 0.5f);

  // Shown again: no second start, no new stuck check.
  player.node().SetPosition({300.0f, 0.05f, -14.0f});
  Frames(2);
  EXPECT_TRUE(cars->ActiveSelf());
  EXPECT_FALSE(driver->IsRoutineRunning("AccidentCheck"));
  // The car has driven since this was recorded, so a second start would have stored another
  // position.
  EXPECT_EQ(driver->MyLastPosition, lastSeen);
}

}  // namespace
}  // namespace flycar::test
