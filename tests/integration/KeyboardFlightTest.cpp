#include <cmath>

#include "LevelFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Label.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar::test {
namespace {

// A first flight with the keyboard, as a new player flies it: hold Up to reach take-off speed and
// keep holding it after lift-off, then fly with short presses.
class KeyboardFlight : public LevelTest {
 protected:
  // Degrees between the car's up axis and the world's.
  float Tilt() const {
    const float c = glm::dot(glm::normalize(Car().node().Up()), glm::vec3(0, 1, 0));
    return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
  }
  // Arms flight with F and holds Up until the car lifts off.
  void TakeOffHoldingUp() {
    Hold(Key::F, true);
    Frames(1);
    Hold(Key::F, false);
    Hold(Key::Up, true);
    ASSERT_TRUE(StepUntil([&] { return Car().IsFlyCar; }, 900));
  }
  // A short press of a key.
  void Tap(Key key, double seconds) {
    Hold(key, true);
    Seconds(seconds);
    Hold(key, false);
  }
  struct Worst {
    float tilt = 0.0f, low = 1e9f, high = -1e9f;
  };
  // Flies for a while with the stick at rest, noting the worst tilt and the height band.
  void Glide(double seconds, Worst& worst) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
      Frames(1);
      worst.tilt = std::max(worst.tilt, Tilt());
      worst.low = std::min(worst.low, Car().node().position().y);
      worst.high = std::max(worst.high, Car().node().position().y);
    }
  }
};

TEST_F(KeyboardFlight, GasHeldThroughTakeOffThenShortPressesFliesTenSecondsDownTheStreet) {
  StartLevel(0);
  TakeOffHoldingUp();
  Seconds(1.5);  // still holding the gas: it is no stick input
  EXPECT_LT(Tilt(), 10.0f);
  Hold(Key::Up, false);
  Seconds(0.3);
  ASSERT_TRUE(Car().IsFlyCar);

  Worst worst;
  Tap(Key::Up, 0.6);  // a fresh press climbs
  Glide(2.0, worst);
  Tap(Key::Left, 0.2);
  Glide(1.5, worst);
  Tap(Key::Right, 0.2);
  Glide(2.0, worst);
  Tap(Key::Down, 0.2);
  Glide(3.0, worst);

  EXPECT_TRUE(Car().IsFlyCar);  // still flying: no landing, no crash
  EXPECT_EQ(Car().collisionCount, 0);
  EXPECT_LT(worst.tilt, 30.0f);
  EXPECT_GE(Car().node().position().y, 1.0f);
  EXPECT_LE(worst.high, DriveMe::kCeiling);
  EXPECT_LT(Car().node().position().y, 15.0f);  // not riding the ceiling
  EXPECT_GT(glm::length(Car().node().position()), 120.0f);  // it went somewhere
}

TEST_F(KeyboardFlight, SkimmingTheStreetWithTheStickAtRestLevelsOutWithoutSpinning) {
  StartLevel(0);
  TakeOffHoldingUp();
  Hold(Key::Up, false);
  ASSERT_TRUE(StepUntil([&] { return Car().IsTriger; }, 120));
  Seconds(0.2);
  // Lower over the street, a little nose down: the wheels press into the asphalt.
  glm::vec3 p = Car().node().position();
  Car().node().SetPosition({p.x, p.y - 0.25f, p.z});
  Car().node().Rotate(glm::vec3(3.0f, 0.0f, 0.0f), Space::Self);
  Frames(1);
  ASSERT_TRUE(Car().FL.collider || Car().RL.collider);
  Worst worst;
  Glide(5.0, worst);
  EXPECT_TRUE(Car().IsFlyCar);
  EXPECT_EQ(Car().collisionCount, 0);
  EXPECT_LT(worst.tilt, 20.0f);
  EXPECT_LT(worst.high, 6.0f);  // no climb to the ceiling
  EXPECT_LT(glm::length(Body().angularVelocity()), 0.1f);
}

TEST_F(KeyboardFlight, SpeedReadingAndDisplayShowTheFlightSpeed) {
  StartLevel(0);
  TakeOffHoldingUp();
  Hold(Key::Up, false);
  Seconds(5.0);  // the flight speed has climbed well past the take-off run's
  ASSERT_TRUE(Car().IsFlyCar);
  const float flight = Car().moveSkySpeed * 3.6f;
  EXPECT_GT(flight, 60.0f);
  EXPECT_NEAR(Controller().speed(), flight, 2.0f);
  const Label* shown = Named("SpeedText").GetComponent<Label>();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->text, "0 km/h");
  EXPECT_NEAR(std::stof(shown->text), flight, 2.0f);
}

TEST_F(KeyboardFlight, AFlyingCarHittingABuildingAtFlightSpeedCountsACrash) {
  StartLevel(0);
  TakeOffHoldingUp();
  Hold(Key::Up, false);
  Seconds(3.0);
  ASSERT_TRUE(Car().IsFlyCar);
  Body().SetVelocity(glm::vec3(0.0f));  // only the flight moves the car
  Touch(Building());
  EXPECT_EQ(Car().collisionCount, 1);
  EXPECT_FALSE(Car().IsFlyCar);
}

// The engine note follows the engine's revolutions: rising through a gear, dropping at the shift
// up, and its loudness follows the throttle; in flight the fans sing higher still.
TEST_F(KeyboardFlight, TheEngineIsHeardFromTheCarItsPitchFollowingTheRevsThroughTheGears) {
  StartLevel(0);
  const AudioSource* hum = Car().node().GetComponent<AudioSource>();
  ASSERT_NE(hum, nullptr);
  Frames(1);
  EXPECT_TRUE(hum->IsPlaying());
  EXPECT_TRUE(hum->spatial);
  EXPECT_TRUE(hum->loop);
  const float idle = hum->pitch, idleVolume = hum->volume;
  Hold(Key::Up, true);
  const VehicleController& controller = *Car().RCCV3;
  float beforeShift = idle, afterShift = 0.0f;
  ASSERT_TRUE(StepUntil([&] {
    if (controller.gear() == 0) beforeShift = hum->pitch;
    else afterShift = hum->pitch;
    return controller.gear() == 1;
  }, 600)) << "no shift into second gear";
  EXPECT_GT(beforeShift, idle + 0.8f);       // first gear wound up
  EXPECT_LT(afterShift, beforeShift - 0.3f);  // and the note drops at the shift up
  EXPECT_GT(hum->volume, idleVolume + 0.1f);  // louder on the throttle
  const float driving = hum->pitch;
  TakeOffHoldingUp();
  Frames(1);
  EXPECT_GT(hum->pitch, driving);  // the fans while flying
  EXPECT_GT(hum->volume, 0.0f);
}

}  // namespace
}  // namespace flycar::test
