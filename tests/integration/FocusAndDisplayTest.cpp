/*
 * Checks how the game reacts when the window loses focus, and that a panel over the driving
 * display also cuts off the driving keys. Focus changes and keys are injected as input and read
 * when a frame runs, so the tests step frames before they look at the panels, the global time
 * scale and the car.
 */
#include "LevelFixture.h"
#include "engine/Time.h"

namespace flycar::test {
namespace {

using WindowFocus = LevelTest;

TEST_F(WindowFocus, LosingFocusMidRunPausesAsThePauseButtonAndRegainingItResumesNothing) {
  StartLevel(1);
  Hold(Key::Up, true);
  Seconds(1.0);
  ASSERT_TRUE(Shown(Level().mainCanvas));
  Input::InjectFocus(false);
  Frames(1);
  EXPECT_TRUE(Shown(Level().pauseAlert));
  EXPECT_FALSE(Shown(Level().mainCanvas));
  EXPECT_EQ(Time::scale, 0.0f);
  EXPECT_EQ(Audio::masterVolume, 0.0f);
  Input::InjectFocus(true);
  // Half a second with the focus back gives an automatic resume time to show itself.
  Frames(30);
  EXPECT_TRUE(Shown(Level().pauseAlert));
  EXPECT_EQ(Time::scale, 0.0f);
  // A second loss while paused changes nothing; the resume button still resumes.
  Input::InjectFocus(false);
  Frames(1);
  EXPECT_TRUE(Shown(Level().pauseAlert));
  Click("resumeClick");
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_TRUE(Shown(Level().mainCanvas));
}

TEST_F(WindowFocus, LosingFocusWithAnEndPanelOpenPausesNothing) {
  // UpdateScore adds one coin, so 499 becomes 500, a balance at which the offer opens.
  Settings::SetInt("VireoTotal_Money", 499);
  StartLevel(1);
  Level().UpdateScore();  // the unlock offer opens
  ASSERT_TRUE(Shown(Level().UnlockCarCanvas));
  Input::InjectFocus(false);
  Frames(1);
  EXPECT_FALSE(Shown(Level().pauseAlert));
  EXPECT_TRUE(Shown(Level().UnlockCarCanvas));
}

TEST_F(WindowFocus, TheStartUpSequenceCarriesOnWithoutFocus) {
  ASSERT_TRUE(world->LoadSceneNow("Loading"));
  Frames(2);
  const double before = Time::now;
  Input::InjectFocus(false);
  Frames(30);
  EXPECT_EQ(Time::scale, 1.0f);
  // Thirty frames of 1/60 s make 0.5 s; the tolerance is little more than one frame.
  EXPECT_NEAR(Time::now - before, 0.5, 0.02);  // game time runs on
  EXPECT_EQ(world->Find("pauseAlert"), nullptr);
}

TEST_F(WindowFocus, HeldKeysDoNotDriveTheCarUnderAPanelThatHidesTheDrivingDisplay) {
  Settings::SetInt("VireoTotal_Money", 499);
  StartLevel(1);
  Level().UpdateScore();
  ASSERT_TRUE(Shown(Level().UnlockCarCanvas));
  const glm::vec3 start = Car().node().position();
  Hold(Key::Up, true);
  Seconds(3.0);
  EXPECT_LT(glm::distance(Car().node().position(), start), 0.5f);
  EXPECT_LT(Controller().speed(), 2.0f);
  EXPECT_EQ(Controller().input.throttle, 0.0f);
}

}  // namespace
}  // namespace flycar::test
