/*
 * Plays the level scene through its states: start, time up, empty tank, pause, restart, leaving
 * for home, and the city moving along with the car. The tests store a mode and a car, start the
 * level, then step frames or press buttons and read the panels and the global time scale and
 * volume. Mode 1 runs the countdown, mode 2 the fuel gauge, and mode 0 has neither. Where an end
 * is expected, the frame counts are worked out from the frame length, so changing one means
 * recalculating the other.
 */
#include <set>

#include "LevelFixture.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/level/MapPooling.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

namespace flycar::test {
namespace {

using LevelFlow = LevelTest;

TEST_F(LevelFlow, StartActivatesTheStoredCarAndShowsTheCountdown) {
  // A value other than zero, so that the zero read below must have been written by the level's
  // start.
  Settings::SetInt("FirstTime", 123456);
  Settings::SetInt("VireoTotal_Money", 42);
  // The countdown is set before the first frame, which already takes 1/60 s off: 125 becomes
  // 124.98, cut to 124 s, shown as 02:04.
  StartLevel(1, 1, [](PlayArea& level) { level.timerCounter = 125.0f; });
  PlayArea& level = Level();
  EXPECT_TRUE(Named("fly_car_2").ActiveSelf());
  EXPECT_EQ(world->FindWithTag("Player"), &Named("fly_car_2"));
  EXPECT_EQ(Level().Cars[0]->ActiveSelf(), false);
  EXPECT_EQ(&Car().node(), &Named("fly_car_2"));
  EXPECT_EQ(level.timeText->text, "02:04");  // the frame time is taken off first, seconds cut
  EXPECT_TRUE(Shown(level.TimesUp));
  EXPECT_FALSE(Shown(level.FuelTimer));
  EXPECT_EQ(level.CoinTxt->text, "42");
  EXPECT_EQ(Settings::GetInt("FirstTime"), 0);
  EXPECT_EQ(Settings::GetInt("plane"), 0);
  EXPECT_FALSE(Shown(level.joyStick));
  for (const Ref<Node>* panel : {&level.pauseAlert, &level.Crash, &level.timesUpCanvas, &level.lowFuleCanvas,
                                 &level.UnlockCarCanvas})
    EXPECT_FALSE(Shown(*panel));
  EXPECT_TRUE(Shown(level.mainCanvas));
}

TEST_F(LevelFlow, TimeUpInTheFrameTheCountdownReachesZero) {
  StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 1.5f; });
  PlayArea& level = Level();
  // StepUntil tests its condition before it steps, so it stops right after the frame that reached
  // zero and the checks below see that very frame. 1.5 s is about 90 frames, well within the 200.
  ASSERT_TRUE(StepUntil([&] { return level.timerCounter <= 0.0f; }, 200));
  EXPECT_EQ(level.timeText->text, "00:00");
  EXPECT_TRUE(Shown(level.timesUpCanvas));
  EXPECT_FALSE(Shown(level.mainCanvas));
  EXPECT_TRUE(level.GameOver);
  EXPECT_EQ(Audio::masterVolume, 0.0f);
  // The end of a run holds the car in two ways, a frozen body and a disabled driving component; a
  // continue has to undo both.
  EXPECT_EQ(Body().constraints(), Freeze::All);
  EXPECT_FALSE(Car().enabled());
  // The countdown stands still from then on.
  const float left = level.timerCounter;
  Frames(30);
  EXPECT_EQ(level.timerCounter, left);  // stopped

  // A continue after a rewarded video gives 180 s.
  level.ResumeTime();
  Frames(1);
  EXPECT_EQ(level.timeText->text, "02:59");
  EXPECT_FALSE(Shown(level.timesUpCanvas));
  EXPECT_TRUE(Shown(level.mainCanvas));
  EXPECT_EQ(Audio::masterVolume, 1.0f);
  EXPECT_EQ(Body().constraints(), Freeze::None);
  EXPECT_TRUE(Car().enabled());
}

TEST_F(LevelFlow, FuelGaugeEmptiesAfter180SecondsOfUnpausedPlayOnly) {
  StartLevel(2);
  PlayArea& level = Level();
  EXPECT_TRUE(Shown(level.FuelTimer));
  EXPECT_FALSE(Shown(level.TimesUp));
  // The needle turns 90 degrees in 180 s, or 0.5 degrees a second.
  const float dt = 0.25f;  // the needle falls 0.125 degrees a frame
  Frames(100, dt);
  const float before = level.FuelNeedleRotation;
  Click("pauseClick");
  EXPECT_EQ(Time::scale, 0.0f);
  EXPECT_EQ(Audio::masterVolume, 0.0f);
  EXPECT_TRUE(Shown(level.pauseAlert));
  EXPECT_FALSE(Shown(level.mainCanvas));
  // These 100 s would turn the needle by 50 degrees if the pause did not hold it.
  Frames(400, dt);
  EXPECT_EQ(level.FuelNeedleRotation, before);
  Click("resumeClick");
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_EQ(Audio::masterVolume, 1.0f);
  EXPECT_FALSE(Shown(level.pauseAlert));
  EXPECT_TRUE(Shown(level.mainCanvas));

  // 180 s of play in all: 720 frames of 0.25 s (the first one was 1/60 s).
  Frames(619, dt);
  // One frame of 1/60 s and 719 of 0.25 s make 179.77 s, with the needle at about -89.88 degrees;
  // one more frame takes it to about -90.01.
  EXPECT_GT(level.FuelNeedleRotation, -90.0f);
  EXPECT_FALSE(Shown(level.lowFuleCanvas));
  Frames(1, dt);
  EXPECT_LE(level.FuelNeedleRotation, -90.0f);
  // The node's angle is read back as a positive turn, so -90 appears as 270.
  EXPECT_NEAR(level.FuelNeedle->LocalEulerAngles().z, 270.0f, 0.2f);
  EXPECT_TRUE(Shown(level.lowFuleCanvas));
  EXPECT_TRUE(level.GameOver);

  level.ResumeFuel();
  Frames(1, dt);
  // The continue starts from a full tank: the needle is back at 0 and one frame has turned it by
  // 0.125 degrees.
  EXPECT_FLOAT_EQ(level.FuelNeedleRotation, -0.125f);
  EXPECT_FALSE(Shown(level.lowFuleCanvas));
}

TEST_F(LevelFlow, AnyOtherStoredModeNeverEnds) {
  StartLevel(0);
  PlayArea& level = Level();
  // Longer than the 180 s a tank lasts in mode 2.
  Frames(900, 0.25f);  // 225 s
  EXPECT_FALSE(level.GameOver);
  EXPECT_FALSE(Shown(level.TimesUp));
  EXPECT_FALSE(Shown(level.FuelTimer));
  EXPECT_FALSE(Shown(level.timesUpCanvas));
  EXPECT_FALSE(Shown(level.lowFuleCanvas));
}

TEST_F(LevelFlow, PauseButtonTakesAFingerAndKeysPauseAndResume) {
  StartLevel(1);
  // Tap sends a real press and release through the pointer over two frames, whereas Click calls
  // the button's handlers directly.
  Tap("pauseClick");
  EXPECT_EQ(Time::scale, 0.0f);
  EXPECT_TRUE(Shown(Level().pauseAlert));
  Input::InjectKey(Key::Escape, true);
  Frames(1);
  Input::InjectKey(Key::Escape, false);
  Frames(1);
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_FALSE(Shown(Level().pauseAlert));
}

TEST_F(LevelFlow, GearButtonTwiceReturnsToForward) {
  StartLevel(1);
  PlayArea& level = Level();
  EXPECT_EQ(level.GB, 1);
  EXPECT_EQ(level.FR->node().localScale().x, -1.0f);
  Click("changeReveseForword");
  EXPECT_EQ(level.GB, 2);
  EXPECT_EQ(level.FR->node().localScale().x, 1.0f);
  // Gear -1 is reverse and 0 is first gear, while GB counts 1 for forward and 2 for reverse.
  EXPECT_EQ(Controller().gear(), -1);
  Click("changeReveseForword");
  EXPECT_EQ(level.GB, 1);
  EXPECT_EQ(level.FR->node().localScale().x, -1.0f);
  EXPECT_EQ(Controller().gear(), 0);
}

TEST_F(LevelFlow, RestartFromPauseReloadsTheLevelThroughLoadingWithTheSameCarAndMode) {
  Settings::SetString("SceneName", "Main");
  StartLevel(2, 2);
  Click("pauseClick");
  Click("restartClick");
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_EQ(Audio::masterVolume, 1.0f);
  // The click only asks for the new scene; the change shows after the next frame.
  Frames(1);
  EXPECT_EQ(world->sceneName(), "Loading");
  Frames(2);
  ASSERT_EQ(world->sceneName(), "Main");
  Frames(1);
  EXPECT_TRUE(Named("fly_car_3").ActiveSelf());
  // Level() looks the controller up anew, because the reload has replaced the one from before the
  // restart.
  EXPECT_EQ(Level().Mode, 2);
  EXPECT_TRUE(Shown(Level().FuelTimer));
  EXPECT_EQ(Settings::GetString("SceneName"), "Main");
}

TEST_F(LevelFlow, HomeWritesSplashAndUnfreezes) {
  StartLevel(1);
  Click("pauseClick");
  Click("homeClick");
  // No frame runs after the click, so these values are the handler's own work. The time scale and
  // volume are global and would otherwise stay at zero in the next scene.
  EXPECT_EQ(Settings::GetString("SceneName"), "Splash");
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_EQ(Audio::masterVolume, 1.0f);
}

TEST_F(LevelFlow, CitySegmentsGatherAroundTheCarWithoutStacking) {
  StartLevel(0);
  Seconds(1.5);
  std::vector<MapPooling*> segments = world->FindComponents<MapPooling>();
  ASSERT_EQ(segments.size(), 9u);
  auto check = [&](const glm::vec3& car) {
    std::set<std::pair<long, long>> spots;
    for (MapPooling* s : segments) {
      const glm::vec3 p = s->node().position();
      EXPECT_LE(std::abs(p.x - car.x), 750.0f) << s->node().name();
      EXPECT_LE(std::abs(p.z - car.z), 750.0f) << s->node().name();
      // Positions are rounded to whole metres, so two segments stacked on one spot count once and
      // the set ends up smaller than nine.
      spots.insert({std::lround(p.x), std::lround(p.z)});
    }
    EXPECT_EQ(spots.size(), segments.size());  // nine different places: one whole grid period
    RaycastHit hit;
    EXPECT_TRUE(PhysicsWorld::Of(*world)->Raycast(car + glm::vec3(0.0f, 50.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 100.0f, hit));
  };
  check(Car().node().position());
  // Far away on both axes: the segments catch up, one period per axis and pass.
  Car().node().SetPosition({2500.0f, 0.3f, -2900.0f});
  Body().SetKinematic(true);  // keep it there
  Seconds(2.1);
  check(Car().node().position());
}

}  // namespace
}  // namespace flycar::test
