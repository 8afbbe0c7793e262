// Crashes against a wall counted the same at every frame rate: the physics keeps its own fixed
// step, and a crash is the car's real speed into the obstacle, counted once per impact.
#include "LevelFixture.h"

namespace flycar::test {
namespace {

struct WallRun {
  float frameTime;  // seconds of game time per frame
  float kmh;        // speed toward the wall at the start (0: parked against it)
  int crashes;      // counted after the throttle has been held against the wall for 3 s
};

std::string Name(const ::testing::TestParamInfo<WallRun>& info) {
  return std::to_string(static_cast<int>(std::lround(1.0f / info.param.frameTime))) + "fps_" +
         std::to_string(static_cast<int>(info.param.kmh)) + "kmh";
}

class WallRig : public LevelTest, public ::testing::WithParamInterface<WallRun> {
 protected:
  // Puts the car facing the level's building, `gap` metres in front of its wall.
  void FaceTheWall(float gap) {
    Node& building = Named("Building");
    const auto* box = building.GetComponent<BoxCollider>();
    const glm::vec3 at(building.position().x, 0.0f, building.position().z - box->size().z * 0.5f - gap);
    Car().node().SetPositionAndRotation(at, glm::quat(1, 0, 0, 0));
  }
};

TEST_P(WallRig, HoldingTheThrottleIntoAWallCountsOneCrashAtAnyFrameRate) {
  const WallRun& run = GetParam();
  StartLevel(0);
  Frames(2);
  // Parked: the car's nose a few centimetres from the wall; driving in: 8 m off at speed.
  FaceTheWall(run.kmh > 0.0f ? 8.0f : 2.4f);
  Frames(1, run.frameTime);
  SetSpeed(run.kmh);
  Hold(Key::Up, true);
  float fastest = 0.0f;  // the speed readout while the wheels spin against the wall
  Seconds(1.5, run.frameTime);  // into the wall and stopped there
  for (int frame = 0; Time::now < 3.5 && frame < 2000; ++frame) {
    Frames(1, run.frameTime);
    fastest = std::max(fastest, Controller().speed());
  }
  EXPECT_EQ(Car().collisionCount, run.crashes);
  EXPECT_TRUE(Car().node().ActiveSelf());
  // Pushing against the wall the car is stopped: its speed reading says so at any frame rate.
  EXPECT_LT(fastest, 15.0f);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, WallRig,
                         ::testing::Values(WallRun{1.0f / 20.0f, 50.0f, 1}, WallRun{1.0f / 30.0f, 50.0f, 1},
                                           WallRun{1.0f / 60.0f, 50.0f, 1}, WallRun{1.0f / 144.0f, 50.0f, 1},
                                           WallRun{1.0f / 20.0f, 0.0f, 0}, WallRun{1.0f / 144.0f, 0.0f, 0}),
                         Name);

using Impact = LevelTest;

// A contact with the building whose normal (from the building toward the car) is given.
Contact ContactWith(Collider& other, Collider& own, const glm::vec3& velocity, const glm::vec3& normal) {
  Contact contact;
  contact.collider = &other;
  contact.node = &other.node();
  contact.relativeVelocity = velocity;
  contact.points.push_back(ContactPoint{own.node().position(), normal, 0.0f, &own, &other});
  return contact;
}

TEST_F(Impact, OnlyTheSpeedIntoTheObstacleCounts) {
  StartLevel(0);
  Collider& own = *Car().node().GetComponent<BoxCollider>();
  const glm::vec3 forward = Car().node().Forward();
  const glm::vec3 side = glm::normalize(glm::cross(forward, glm::vec3(0.0f, 1.0f, 0.0f)));
  // Grazing a wall on the car's side at 80 km/h, drifting into it at 10 km/h: no crash.
  const glm::vec3 graze = (forward * 79.4f + side * 10.0f) / 3.6f;
  EXPECT_NEAR(Car().ImpactSpeed(ContactWith(Building(), own, graze, -side)), 10.0f, 0.01f);
  Body().SetVelocity(graze);
  Car().OnContact(ContactWith(Building(), own, graze, -side));
  EXPECT_EQ(Car().collisionCount, 0);
  // Head on at 40 km/h, whatever the speed reading says (wheels spinning on a car held still).
  EXPECT_NEAR(Car().ImpactSpeed(ContactWith(Building(), own, forward * (40.0f / 3.6f), -forward)), 40.0f, 0.01f);
  // Moving away from it: nothing.
  EXPECT_EQ(Car().ImpactSpeed(ContactWith(Building(), own, -forward * 10.0f, -forward)), 0.0f);
}

TEST_F(Impact, OneImpactCountsOnce) {
  StartLevel(0);
  Collider& own = *Car().node().GetComponent<BoxCollider>();
  const glm::vec3 forward = Car().node().Forward();
  const glm::vec3 hit = forward * (50.0f / 3.6f);
  // Scraping the building's corner first hides nothing: the hit that follows counts.
  Car().OnContact(ContactWith(Building(), own, hit, glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)))));
  EXPECT_EQ(Car().collisionCount, 0);
  Frames(3);
  Car().OnContact(ContactWith(Building(), own, hit, -forward));
  EXPECT_EQ(Car().collisionCount, 1);
  // The same building again at once (another of the car's colliders, a bounce back onto it)
  // and a neighbour in the same impact: still one.
  Car().OnContact(ContactWith(Building(), own, hit, -forward));
  Frames(6);
  Car().OnContact(ContactWith(Building(), own, hit, -forward));
  Car().OnContact(ContactWith(*world->FindAllWithTag("CITY").back()->GetComponent<BoxCollider>(), own, hit, -forward));
  EXPECT_EQ(Car().collisionCount, 1);
  // Re-touching while pressed against it keeps it one impact, however long the pushing lasts.
  for (int i = 0; i < 10; ++i) {
    Seconds(DriveMe::kImpactTime * 0.5);
    Car().OnContact(ContactWith(Building(), own, hit, -forward));
  }
  EXPECT_EQ(Car().collisionCount, 1);
  // Apart for longer than one impact and back at speed: a new crash.
  Seconds(DriveMe::kImpactTime + 0.05);
  Car().OnContact(ContactWith(Building(), own, hit, -forward));
  EXPECT_EQ(Car().collisionCount, 2);
}

// The speed reading of a car driven on the street is its body's speed at every frame rate, also
// when the frame times vary as a window's do.
TEST_F(Impact, SpeedReadingIsTheBodysSpeedAtAnyFrameRate) {
  for (const float frameTime : {1.0f / 20.0f, 1.0f / 144.0f}) {
    SCOPED_TRACE(frameTime);
    StartLevel(0);
    SetSpeed(60.0f);
    Hold(Key::Up, true);
    float worst = 0.0f;
    for (int frame = 0; frame < 240; ++frame) {
      Frames(1, frameTime * (frame % 3 == 0 ? 0.8f : frame % 3 == 1 ? 1.25f : 0.95f));
      worst = std::max(worst, std::abs(Controller().speed() - glm::length(Body().velocity()) * 3.6f));
    }
    EXPECT_LT(worst, 0.5f);
    Hold(Key::Up, false);
  }
}

}  // namespace
}  // namespace flycar::test
