/*
 * Exercises the player's car inside a running level: counted crashes and the wreck, keys and
 * gamepad buttons, the booster lock, the height cap, and flight from arming to landing. Each test
 * starts a level, creates a situation through clicks, injected input, a forced speed or a new
 * position, then reads the car, its controller, the level or the saved "plane" flag. Some contacts
 * are delivered through Touch, others come from driving or placing the car against a building.
 * Order matters in flight: the car is armed first and given speed second, and timed checks count
 * from those two moments.
 */
#include "LevelFixture.h"
#include "engine/Time.h"
#include "game/vehicle/Fan.h"
#include "game/vehicle/FanRotate.h"
#include "plugins/joystick/Joystick.h"

namespace flycar::test {
namespace {

using PlayerCar = LevelTest;

struct CrashCase {
  const char* with;  // "CITY" or "Road"
  float kmh;
  int counted;
};

class CrashCount : public LevelTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashCount, OnlyCityObjectsAtThirtyOrMoreCount) {
  const CrashCase& c = GetParam();
  StartLevel(0);
  SetSpeed(c.kmh);
  // Only the exact string "CITY" picks the building; any other value touches the street.
  Touch(std::string(c.with) == "CITY" ? Building() : Street());
  EXPECT_EQ(Car().collisionCount, c.counted);
}

// The CITY rows lie just above and just below the limit. The Road row is far above it, so its zero
// can only come from what was touched, not from the speed.
INSTANTIATE_TEST_SUITE_P(Table, CrashCount,
                         ::testing::Values(CrashCase{"CITY", 31.0f, 1}, CrashCase{"CITY", 29.9f, 0},
                                           CrashCase{"Road", 120.0f, 0}));

TEST_F(PlayerCar, FifthCountedCrashDestroysTheCarAndTheCrashPanelFollowsTwoSecondsLater) {
  StartLevel(1);
  PlayArea& level = Level();
  DriveMe& car = Car();
  // Four counted crashes must leave the car alive with no panel scheduled, so that the contact
  // made separately below is the fatal one.
  for (int i = 0; i < 4; ++i) CrashIntoBuilding();
  EXPECT_EQ(car.collisionCount, 4);
  EXPECT_TRUE(car.node().ActiveSelf());
  EXPECT_FALSE(level.IsScheduled("Crashed"));
  SetSpeed(0.0f);
  Seconds(DriveMe::kImpactTime + 0.05);
  // Taken just before the fatal contact, after the car was stopped: the blast is compared with
  // this position exactly, and the continue has to bring the car back to within 0.2 of it.
  const glm::vec3 where = car.node().position();
  SetSpeed(60.0f);
  Touch(Building());
  EXPECT_EQ(car.collisionCount, 5);
  EXPECT_FALSE(car.node().ActiveSelf());
  ASSERT_TRUE(car.Blast);
  EXPECT_EQ(car.Blast->position(), where);
  EXPECT_NE(world->Find("Bomb_Blast"), nullptr);
  EXPECT_TRUE(level.IsScheduled("Crashed"));
  // The wreck is an inactive node, and the tag lookup finds no player then. Code that looks the
  // car up by tag has to cope with null until a continue.
  EXPECT_EQ(world->FindWithTag("Player"), nullptr);
  // The driving display still shows until the panel: its booster and fly buttons do nothing to
  // the wreck and leave no warning behind.
  Log::ClearCapture();
  Click("BoosterClick");
  Click("FlyingClick");
  Frames(2);
  EXPECT_FALSE(car.Booster);
  EXPECT_TRUE(ButtonNamed("BoosterClick").interactable);
  for (const auto& line : Log::Captured()) EXPECT_NE(line.level, Log::Level::Warning) << line.text;

  // Brackets the two-second delay: 1.9 s and the two frames before it stay short of 2, and the
  // next 0.2 s goes past it.
  Seconds(1.9);
  EXPECT_FALSE(Shown(level.Crash));
  EXPECT_FALSE(level.GameOver);  // the countdown runs on during the delay
  Seconds(0.2);
  EXPECT_TRUE(Shown(level.Crash));
  EXPECT_TRUE(level.GameOver);
  EXPECT_EQ(Audio::masterVolume, 0.0f);

  // A continue brings the car back where it was, repaired and counting from 0; coming back
  // is an activation of the car, so flight is disarmed.
  Settings::SetInt("plane", 1);
  level.ResumeCrash();
  EXPECT_TRUE(car.node().ActiveSelf());
  EXPECT_EQ(car.collisionCount, 0);
  EXPECT_EQ(Settings::GetInt("plane"), 0);
  EXPECT_FALSE(car.Blast->ActiveSelf());
  EXPECT_FALSE(Shown(level.Crash));
  Frames(1);
  EXPECT_NEAR(glm::distance(car.node().position(), where), 0.0f, 0.2f);
  EXPECT_EQ(Body().constraints(), Freeze::None);
  EXPECT_TRUE(car.enabled());
  // Proves that the count really restarted: four more crashes are survived, which could not happen
  // if they were added to the old five.
  for (int i = 0; i < 4; ++i) CrashIntoBuilding();
  EXPECT_EQ(car.collisionCount, 4);
  EXPECT_TRUE(car.node().ActiveSelf());
}

TEST_F(PlayerCar, RealCrashesIntoABuildingDestroyTheCarAndAContinueBringsItBack) {
  StartLevel(0);
  Node& building = Named("Building");
  const auto* box = building.GetComponent<BoxCollider>();
  // On the sidewalk in front of the building, facing it, at speed.
  const glm::vec3 start(building.position().x, 0.0f, building.position().z - box->size().z * 0.5f - 8.0f);
  Hold(Key::Up, true);
  // Each pass returns the car to the same start and waits for the count to reach the pass number.
  // The exact comparison afterwards catches one impact being counted twice. The fifth pass
  // destroys the car, so nothing may reposition it after the loop until the continue.
  for (int crash = 1; crash <= 5; ++crash) {
    Car().node().SetPositionAndRotation(start, glm::quat(1, 0, 0, 0));
    Frames(1);
    SetSpeed(50.0f);
    ASSERT_TRUE(StepUntil([&] { return Car().collisionCount >= crash; }, 120)) << crash;
    EXPECT_EQ(Car().collisionCount, crash);
  }
  EXPECT_FALSE(Car().node().ActiveSelf());
  ASSERT_TRUE(Car().Blast);
  Seconds(2.1);
  EXPECT_TRUE(Shown(Level().Crash));
  const glm::vec3 wreck = Car().Blast->position();
  Level().ResumeCrash();
  // The Up key is still held, so the car may drive off during these frames; the distance limit
  // below is therefore wide.
  Frames(30);
  EXPECT_TRUE(Car().node().ActiveSelf());
  EXPECT_LT(glm::distance(Car().node().position(), wreck), 3.0f);
  EXPECT_FALSE(Car().Blast->ActiveSelf());
}

// One row of the control table: a way to press an input and a test for its effect on the level.
// The press function gets true to hold and false to let go.
struct ControlCase {
  const char* name;
  std::function<void(bool)> press;  // holds or lets go of the key or gamepad button
  std::function<bool(PlayArea&)> happened;
};

class Controls : public LevelTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Controls, KeysAndGamepadButtonsPressTheLevelButtons) {
  const ControlCase& c = GetParam();
  StartLevel(1);
  Frames(2);
  // Press and release fall in separate frames, so the level gets a frame to see each. The effect
  // is read after the release and must therefore outlast the press.
  c.press(true);
  Frames(1);
  c.press(false);
  Frames(1);
  EXPECT_TRUE(c.happened(Level())) << c.name;
}

// The pause rows ignore their level argument because pausing shows in the global Time::scale,
// which drops to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Controls,
    ::testing::Values(
        ControlCase{"Space boosts", [](bool d) { Input::InjectKey(Key::Space, d); },
                    [](PlayArea& level) { return level.DM->Booster; }},
        ControlCase{"F arms flight", [](bool d) { Input::InjectKey(Key::F, d); },
                    [](PlayArea& level) { return level.DM->IsFan; }},
        ControlCase{"R shifts to reverse", [](bool d) { Input::InjectKey(Key::R, d); },
                    [](PlayArea& level) { return level.GB == 2; }},
        ControlCase{"P pauses", [](bool d) { Input::InjectKey(Key::P, d); },
                    [](PlayArea&) { return Time::scale == 0.0f; }},
        ControlCase{"pad A boosts", [](bool d) { Input::InjectPadButton(PadButton::A, d); },
                    [](PlayArea& level) { return level.DM->Booster; }},
        ControlCase{"pad Y arms flight", [](bool d) { Input::InjectPadButton(PadButton::Y, d); },
                    [](PlayArea& level) { return level.DM->IsFan; }},
        ControlCase{"pad Start pauses", [](bool d) { Input::InjectPadButton(PadButton::Start, d); },
                    [](PlayArea&) { return Time::scale == 0.0f; }}));

TEST_F(PlayerCar, PedalsAndKeysFillTheVehicleInput) {
  StartLevel(0);
  Hold(Key::Up, true);
  Hold(Key::Left, true);
  Frames(1);
  EXPECT_EQ(Controller().input.throttle, 1.0f);
  EXPECT_EQ(Controller().input.steer, -1.0f);
  SetSpeed(45.4f);
  Frames(1);
  // The expected text is built from the speed after the frame, not from 45.4, because the held
  // throttle may have changed it. The label rounds to the nearest whole number.
  EXPECT_EQ(Named("SpeedText").GetComponent<Label>()->text, std::to_string(std::lround(Controller().speed())) + " km/h");
  Hold(Key::Up, false);
  Hold(Key::Left, false);
  // A finger on the brake pedal.
  const glm::vec2 at = Named("BrakePedal").GetComponent<UiRect>()->ScreenRect().center();
  // Both keys were let go first, so the brake value comes from the finger alone and the throttle
  // has to fall back to 0.
  Input::InjectPointer(1, at, true);
  Frames(1);
  EXPECT_EQ(Controller().input.throttle, 0.0f);
  EXPECT_EQ(Controller().input.brake, 1.0f);
  Input::InjectPointer(1, at, false);
  Frames(1);
  EXPECT_EQ(Controller().input.brake, 0.0f);
}

TEST_F(PlayerCar, BoosterLocksItsButtonForExactlyTenSecondsAndKeepsItsPower) {
  StartLevel(0);
  Button& booster = ButtonNamed("BoosterClick");
  Click("BoosterClick");
  EXPECT_FALSE(booster.interactable);
  EXPECT_EQ(Controller().maxSpeed, 400.0f);
  EXPECT_EQ(Controller().engineTorque, 5000.0f);
  EXPECT_TRUE(Car().Booster);
  Click("pauseClick");
  // At 60 frames a second this is 5 s. If the lock counted them, 5 + 9.95 would pass 10 and the
  // button would already be free at the next check.
  Frames(300);  // paused: the lock stands still
  Click("resumeClick");
  Seconds(9.95);
  EXPECT_FALSE(booster.interactable);
  Seconds(0.1);
  EXPECT_TRUE(booster.interactable);
  EXPECT_FALSE(Car().Booster);
  // The end of the boost clears the flag and frees the button, but the raised top speed and torque
  // stay.
  EXPECT_EQ(Controller().maxSpeed, 400.0f);
  EXPECT_EQ(Controller().engineTorque, 5000.0f);
}

TEST_F(PlayerCar, EndStateEndsARunningBoostAtOnce) {
  // With 1 s on the clock the end state arrives well inside the ten-second lock, so a free button
  // afterwards cannot be the lock running out by itself.
  StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 1.0f; });
  Click("BoosterClick");
  ASSERT_FALSE(ButtonNamed("BoosterClick").interactable);
  ASSERT_TRUE(StepUntil([&] { return Level().GameOver; }, 120));
  EXPECT_FALSE(Car().Booster);
  EXPECT_TRUE(Level().booster->interactable);
  Car().BusterOff_Crash();  // safe when no lock runs
  EXPECT_TRUE(Level().booster->interactable);
}

TEST_F(PlayerCar, NeverHigherThanTwenty) {
  StartLevel(0);
  // Only the height is limited: 25 comes back as exactly 20, while x and z keep their values apart
  // from a small drift.
  Car().node().SetPosition({12.0f, 25.0f, 40.0f});
  Frames(1);
  const glm::vec3 p = Car().node().position();
  EXPECT_EQ(p.y, 20.0f);
  EXPECT_NEAR(p.x, 12.0f, 0.01f);
  EXPECT_NEAR(p.z, 40.0f, 0.05f);
}

// --- Flight ---

class Flight : public LevelTest {
 protected:
  // The level with the car past its first frames (its joystick is hidden once more 0.01 s
  // after its start).
  void StartLevel(int mode) {
    // The qualified name reaches the fixture's method, which this one hides; an unqualified call
    // would call itself.
    LevelTest::StartLevel(mode);
    Frames(2);
  }
  // Arms flight, then takes off from a run at the given speed.
  void TakeOff(float kmh = 50.0f) {
    // The button toggles, so the car must be disarmed when this is called. The default 50 km/h is
    // above the take-off speed, which lies above 40 and no higher than 46, so one frame is enough
    // to leave the ground.
    Click("FlyingClick");
    SetSpeed(kmh);
    Frames(1);
  }
  Joystick& Stick() { return *Level().joyStick->GetComponent<Joystick>(); }
  // This lookup and the next search below the car and dereference the result, so they work only
  // while the fan is attached. A broken fan has to be found through the world.
  Fan& FanNamed(const char* name) { return *Car().node().FindInChildren(name)->GetComponent<Fan>(); }
  Collider& FanCollider(const char* name) { return *Car().node().FindInChildren(name)->GetComponent<BoxCollider>(); }
};

TEST_F(Flight, ArmingUnfoldsAndTakesOffAtTheFirstFrameAtTakeOffSpeed) {
  StartLevel(0);
  Click("FlyingClick");
  DriveMe& car = Car();
  EXPECT_TRUE(car.IsFan);
  EXPECT_EQ(Settings::GetInt("plane"), 1);
  EXPECT_EQ(car.planeimg->color, glm::vec4(1.0f, 211.0f / 255.0f, 0.0f, 1.0f));
  EXPECT_FALSE(car.BoosterImg->shown());
  EXPECT_TRUE(car.booster[0]->IsPlaying());
  EXPECT_EQ(car.node().GetComponent<Animation>()->CurrentClip(), "Take 001");
  SetSpeed(40.0f);
  Frames(1);
  EXPECT_FALSE(car.IsFlyCar);
  SetSpeed(46.0f);
  Frames(1);
  EXPECT_TRUE(car.IsFlyCar);
  EXPECT_FALSE(Body().useGravity());
  EXPECT_FALSE(Controller().engineRunning());
  EXPECT_TRUE(Shown(Level().joyStick));
  EXPECT_FALSE(car.IsTriger);
  // The lift phase: half a second, then a kinematic pulse of 0.1 s cancels the run.
  Seconds(0.45);
  EXPECT_FALSE(car.IsTriger);
  Seconds(0.1);
  EXPECT_TRUE(car.IsTriger);
  EXPECT_TRUE(Body().isKinematic());
  Seconds(0.15);
  EXPECT_FALSE(Body().isKinematic());
  EXPECT_FALSE(Body().useGravity());
  // The fan spinner starts 3 s after arming.
  auto* spinner = car.FanR.get();
  ASSERT_NE(spinner, nullptr);
  EXPECT_FALSE(spinner->enabled());
  // Added to the 0.7 s already passed this makes 3.1 s, just beyond the spinner's delay.
  Seconds(2.4);
  EXPECT_TRUE(spinner->enabled());
}

TEST_F(Flight, SpeedRampsPerFrameAndTheCarMovesAlongItsForwardAxis) {
  StartLevel(0);
  TakeOff();
  Seconds(0.7);  // past the lift phase
  DriveMe& car = Car();
  const float speed = car.moveSkySpeed;
  const glm::vec3 before = car.node().position();
  const glm::vec3 forward = car.node().Forward();
  Frames(10);
  // Ten frames add 0.5, so the ramp is 0.05 per frame and depends on frames, not on seconds. The
  // 500 frames below are worth 25, enough to reach the limit from any start above zero, and the
  // tolerance of 0.051 allows one step to either side.
  EXPECT_NEAR(car.moveSkySpeed, speed + 0.5f, 1e-4f);
  const glm::vec3 moved = car.node().position() - before;
  EXPECT_GT(glm::dot(moved, forward), 0.5f);
  Frames(500);
  EXPECT_NEAR(car.moveSkySpeed, 25.0f, 0.051f);  // climbs to 25, then alternates about it
}

TEST_F(Flight, LevelsItselfOnlyWithTheKnobExactlyAtRest) {
  StartLevel(0);
  TakeOff();
  Seconds(0.7);
  DriveMe& car = Car();
  car.node().SetPosition(car.node().position() + glm::vec3(0.0f, 12.0f, 0.0f));  // clear of the street
  car.node().SetEulerAngles({20.0f, 30.0f, 15.0f});
  // An offset this small must still count as steering. The pitch set to 20 may then lose less than
  // one degree in the frame, whereas a centred knob brings it down towards level.
  Stick().knob->SetLocalPosition({0.02f, 0.0f, 0.0f});  // a hair off centre
  Frames(1);
  ASSERT_NE(car.JoyObject->localPosition().x, 0.0f);
  const glm::vec3 steered = car.node().EulerAngles();
  EXPECT_GT(steered.x, 19.0f);  // turned a little by the stick, not levelled
  Stick().knob->SetLocalPosition({0.0f, 0.0f, 0.0f});
  Frames(120);
  const glm::vec3 level = car.node().EulerAngles();
  // Angles may wrap at 360, so a slight tilt the other way can read as 355; min(355, 5) gives the
  // real deviation of 5.
  EXPECT_LT(std::min(level.x, 360.0f - level.x), 8.0f);
  EXPECT_LT(std::min(level.z, 360.0f - level.z), 8.0f);
}

TEST_F(Flight, FlyButtonLandsAndRestartsTheEngine) {
  StartLevel(0);
  TakeOff();
  Click("FlyingClick");
  DriveMe& car = Car();
  EXPECT_FALSE(car.IsFlyCar);
  EXPECT_FALSE(car.IsFan);
  EXPECT_TRUE(Body().useGravity());
  EXPECT_TRUE(Controller().engineRunning());
  EXPECT_EQ(Settings::GetInt("plane"), 0);
  EXPECT_FALSE(Shown(Level().joyStick));
  EXPECT_TRUE(car.BoosterImg->shown());
}

TEST_F(Flight, ATimeUpContinueFliesOnAsBeforeAndTheFlyButtonStillLands) {
  StartLevel(1);
  TakeOff();
  // Short enough for the time to run out while the car is still in its lift phase, so the continue
  // has to pick up a flight in progress.
  Level().timerCounter = 0.2f;
  ASSERT_TRUE(StepUntil([&] { return Level().GameOver; }, 60));
  EXPECT_FALSE(Car().enabled());
  Level().ResumeTime();
  // Switching the car's behaviour back on is no new activation of the car: still armed, jets on.
  EXPECT_TRUE(Car().IsFlyCar);
  EXPECT_EQ(Settings::GetInt("plane"), 1);
  EXPECT_TRUE(Car().booster[0]->IsPlaying());
  Frames(1);
  Click("FlyingClick");  // the disarm branch: the engine that stopped at take-off starts again
  EXPECT_FALSE(Car().IsFan);
  EXPECT_EQ(Settings::GetInt("plane"), 0);
  EXPECT_TRUE(Controller().engineRunning());
  EXPECT_TRUE(Car().BoosterImg->shown());
}

TEST_F(Flight, TwoPressesBeforeTakeOffStopTheEngineAndTwoMoreStartIt) {
  StartLevel(0);
  // Disarming flips the engine instead of always starting it. In flight the engine is already
  // stopped, so the button starts it on landing; here it still runs, so the second press stops it,
  // and it runs again only after the fourth.
  Click("FlyingClick");
  Click("FlyingClick");
  EXPECT_FALSE(Controller().engineRunning());
  Click("FlyingClick");
  Click("FlyingClick");
  EXPECT_TRUE(Controller().engineRunning());
}

TEST_F(Flight, AWheelOnACityRoofLandsOnlyAfterTheLiftPhase) {
  StartLevel(0);
  // A low building to fly over.
  Node* roof = nullptr;
  // The roof must stay below the car's height cap of 20, or the car could not be placed on it.
  for (Node* n : world->FindAllWithTag("CITY"))
    if (n->name() == "Building" && n->GetComponent<BoxCollider>()->size().y < 17.0f) {
      roof = n;
      break;
    }
  ASSERT_NE(roof, nullptr);
  // The node sits at the centre of its box: a box 16 high centred at y 8 has its top at 16, and
  // the car is then placed at 15.95.
  const float top = roof->position().y + roof->GetComponent<BoxCollider>()->size().y * 0.5f;
  auto overRoof = [&] {
    Car().node().SetPosition({roof->position().x, top - 0.05f, roof->position().z});  // wheels touch
  };
  TakeOff();
  overRoof();
  Frames(2);
  EXPECT_TRUE(Car().IsFlyCar);  // lift phase: the wheels do not land the car
  Seconds(0.7);
  // The car flew on during the wait, so it is put back over the roof, and levelled so that its
  // wheels meet the surface.
  overRoof();
  Car().node().SetEulerAngles({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(StepUntil([&] { return !Car().IsFlyCar; }, 10));
  EXPECT_TRUE(Body().useGravity());
  EXPECT_TRUE(Controller().engineRunning());
}

TEST_F(Flight, ContactLandsAndOnlyCityAtSpeedCounts) {
  StartLevel(0);
  TakeOff();
  Seconds(0.7);
  Touch(Street());
  EXPECT_FALSE(Car().IsFlyCar);
  EXPECT_EQ(Car().collisionCount, 0);
  EXPECT_TRUE(Controller().engineRunning());

  TakeOff();
  Seconds(0.7);
  // Contact ends the flight in both halves of the test. The speed is set again just before this
  // one so that it is over the counting limit of 30.
  SetSpeed(35.0f);
  Touch(Building());
  EXPECT_FALSE(Car().IsFlyCar);
  EXPECT_EQ(Car().collisionCount, 1);
}

TEST_F(Flight, FansBreakOnlyFromThreeSecondsAfterArmingAndTheMainFanGroundsTheCar) {
  StartLevel(0);
  Click("FlyingClick");
  Seconds(2.9);
  // The second argument makes the fan's own collider the one that is touched, not the car's body.
  // At 2.9 s the fan must still hold; 0.2 s later it may break.
  Touch(Street(), &FanCollider("FanL"));
  EXPECT_EQ(FanNamed("FanL").Check, 0);
  Seconds(0.2);
  EXPECT_TRUE(Car().DestroyFan);
  Touch(Street(), &FanCollider("FanL"));
  // Once broken off, the fan is no longer below the car, so FanNamed would not find it.
  Fan& side = *world->Find("FanL")->GetComponent<Fan>();
  EXPECT_EQ(side.Check, 1);
  auto* body = side.node().GetComponent<RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mass(), 5.0f);
  EXPECT_FALSE(Car().IsMainFan);
  EXPECT_TRUE(Car().IsFan);
  // The Ref tests false once its node is destroyed, so it can be checked after the fan is gone,
  // unlike the plain reference above.
  const Ref<Node> broken(side.node());
  Seconds(3.1);
  EXPECT_FALSE(broken);  // gone 3 s later

  Touch(Building(), &FanCollider("FanMain"));
  EXPECT_TRUE(Car().IsMainFan);
  EXPECT_FALSE(Car().IsFan);  // grounded, "plane" still 1
  EXPECT_EQ(Settings::GetInt("plane"), 1);

  // No take-off ever again: the next press disarms (plane was 1) and unfolds, armed but grounded.
  Click("FlyingClick");
  EXPECT_TRUE(Car().IsFan);
  SetSpeed(60.0f);
  Frames(2);
  EXPECT_FALSE(Car().IsFlyCar);
}

TEST_F(Flight, AnUnfoldedFanTouchingAWallBreaksOff) {
  StartLevel(0);
  Click("FlyingClick");
  Seconds(3.1);  // unfolded, and fans may break
  ASSERT_TRUE(Car().DestroyFan);
  Node& building = Named("Building");
  const auto* box = building.GetComponent<BoxCollider>();
  // The right wing tip's fan reaches 0.6 m into the wall; the body stays clear of it.
  Car().node().SetPositionAndRotation(
      {building.position().x - box->size().x * 0.5f - 2.0f, 0.0f, building.position().z}, glm::quat(1, 0, 0, 0));
  // Taken while the fan is still attached, since the search below the car would miss it after the
  // break.
  const Ref<Node> fan(Car().node().FindInChildren("FanR"));
  ASSERT_TRUE(fan);
  // The first half guards the dereference in the second, in case the fan has already been
  // destroyed.
  ASSERT_TRUE(StepUntil([&] { return !fan || fan->GetComponent<Fan>()->Check == 1; }, 10));
  EXPECT_EQ(fan->parent(), nullptr);
  EXPECT_FALSE(Car().IsMainFan);
  Seconds(3.1);
  EXPECT_FALSE(fan);
}

// In flight the camera eases back and up to show the way ahead over the wings, and comes back
// after the landing.
TEST_F(Flight, TheCameraPullsBackAndUpInFlightAndReturnsOnLanding) {
  StartLevel(0);
  const Node& camera = Named("Main Camera");
  // Reduces the camera's offset to two numbers that do not depend on the car's heading: an offset
  // of (3, 2, -4) gives 5 behind and 2 above.
  auto framing = [&] {
    const glm::vec3 d = camera.position() - Car().node().position();
    return glm::vec2(glm::length(glm::vec2(d.x, d.z)), d.y);  // behind, above
  };
  // Lets the camera settle first, because every later check is relative to this ground framing.
  Frames(30);
  const glm::vec2 ground = framing();
  TakeOff();
  Frames(1);
  EXPECT_LT(framing().x, ground.x + 1.0f);  // eased, not jumped
  Seconds(3.0);
  ASSERT_TRUE(Car().IsFlyCar);
  EXPECT_GT(framing().x, ground.x + 3.0f);
  EXPECT_GT(framing().y, ground.y + 1.5f);
  Click("FlyingClick");  // lands
  Seconds(4.0);
  EXPECT_NEAR(framing().x, ground.x, 0.5f);
  EXPECT_NEAR(framing().y, ground.y, 0.5f);
}

TEST_F(Flight, PauseHidesTheJoystickOfAFlyingCarAndResumeShowsIt) {
  StartLevel(0);
  TakeOff();
  ASSERT_TRUE(Shown(Level().joyStick));
  Click("pauseClick");
  EXPECT_FALSE(Shown(Level().joyStick));
  // The car is still flying, so resuming has to bring the stick back; after a landing it stays
  // hidden.
  Click("resumeClick");
  EXPECT_TRUE(Shown(Level().joyStick));
}

}  // namespace
}  // namespace flycar::test
