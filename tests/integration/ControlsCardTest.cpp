#include "LevelFixture.h"
#include "game/level/ControlsOverlay.h"
#include "plugins/ads/Ads.h"

namespace flycar::test {
namespace {

class ControlsCard : public LevelTest {
 protected:
  ControlsCard() { Settings::SetInt(ControlsOverlay::kSeenKey, 0); }  // a first run
};

TEST_F(ControlsCard, OpensByItselfOnTheFirstLevelOnlyAndOnF1AnyTime) {
  StartLevel(0);
  auto* card = world->FindComponent<ControlsOverlay>();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->IsShown());
  EXPECT_EQ(Settings::GetInt(ControlsOverlay::kSeenKey), 1);
  Frames(30);
  EXPECT_TRUE(card->IsShown());  // stays until the player acts
  Hold(Key::Up, true);           // any key closes it, and still drives
  Frames(1);
  EXPECT_FALSE(card->IsShown());
  Seconds(1.0);
  EXPECT_GT(Controller().speed(), 3.0f);
  Hold(Key::Up, false);

  // The next level start keeps it closed.
  StartLevel(0);
  card = world->FindComponent<ControlsOverlay>();
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->IsShown());

  // F1 opens it; the press that opened it does not close it; the next key or tap does.
  Hold(Key::F1, true);
  Frames(1);
  Hold(Key::F1, false);
  Frames(5);
  EXPECT_TRUE(card->IsShown());
  Hold(Key::F1, true);
  Frames(1);
  Hold(Key::F1, false);
  EXPECT_FALSE(card->IsShown());
  Hold(Key::F1, true);
  Frames(1);
  Hold(Key::F1, false);
  Frames(1);
  ASSERT_TRUE(card->IsShown());
  Input::InjectPointer(1, {50.0f, 50.0f}, true);
  Frames(1);
  Input::InjectPointer(1, {50.0f, 50.0f}, false);
  EXPECT_FALSE(card->IsShown());
  Input::InjectPadButton(PadButton::B, true);
  Frames(1);
  EXPECT_FALSE(card->IsShown());  // a closed card stays closed
  card->Show();
  Frames(1);
  Input::InjectPadButton(PadButton::B, false);
  Input::InjectPadButton(PadButton::A, true);
  Frames(1);
  EXPECT_FALSE(card->IsShown());
}

TEST_F(ControlsCard, ATapAnywhereOnlyClosesTheCard) {
  StartLevel(0);
  auto* card = world->FindComponent<ControlsOverlay>();
  ASSERT_TRUE(card && card->IsShown());
  Frames(1);
  auto tap = [&](const glm::vec2& at) {
    Input::InjectPointer(1, at, true);
    Frames(1);
    Input::InjectPointer(1, at, false);
    Frames(1);
  };
  // The fly button lies under the card.
  const glm::vec2 fly = Named("FlyingClick").GetComponent<UiRect>()->ScreenRect().center();
  ASSERT_TRUE(Named("controlsCard").GetComponent<UiRect>()->ScreenRect().Contains(fly));
  tap(fly);
  EXPECT_FALSE(card->IsShown());
  EXPECT_FALSE(Car().IsFan);
  tap(fly);  // with the card gone the same tap arms flight
  EXPECT_TRUE(Car().IsFan);

  // Beside the card a finger closes it too, and the brake pedal it lands on stays up.
  card->Show();
  Frames(1);
  const glm::vec2 brake = Named("BrakePedal").GetComponent<UiRect>()->ScreenRect().center();
  ASSERT_FALSE(Named("controlsCard").GetComponent<UiRect>()->ScreenRect().Contains(brake));
  Input::InjectPointer(1, brake, true);
  Frames(2);
  EXPECT_FALSE(card->IsShown());
  EXPECT_EQ(Controller().input.brake, 0.0f);
  Input::InjectPointer(1, brake, false);
}

TEST_F(ControlsCard, TheClockStandsStillUnderTheCardAndItsCloseRestartsOnlyItsOwnHold) {
  StartLevel(1);
  auto* card = world->FindComponent<ControlsOverlay>();
  ASSERT_TRUE(card && card->IsShown());
  const float left = Level().timerCounter;
  Frames(120);
  EXPECT_EQ(Time::scale, 0.0f);
  EXPECT_EQ(Level().timerCounter, left);
  Hold(Key::Space, true);
  Frames(1);
  Hold(Key::Space, false);
  EXPECT_FALSE(card->IsShown());
  EXPECT_FALSE(Car().Booster);  // the closing key does nothing else
  Seconds(1.0);
  EXPECT_NEAR(Level().timerCounter, left - 1.0f, 0.05f);

  // Over a pause the player made, and under a full-screen ad, closing the card leaves the
  // clock stopped; the clock runs again once the last hold is lifted.
  AdEvents& ads = Ads::Events();
  struct Case {
    const char* name;
    std::function<void()> stop, start;
  };
  const Case cases[] = {{"pause", [&] { Click("pauseClick"); }, [&] { Click("resumeClick"); }},
                        {"ad", [&] { ads.RewardedVideoAdStartedEvent.Raise(); },
                         [&] { ads.RewardedVideoAdClosedEvent.Raise(); }}};
  for (const Case& c : cases) {
    c.stop();
    card->Show();
    card->Hide();
    Frames(5);
    EXPECT_EQ(Time::scale, 0.0f) << c.name;
    c.start();
    Frames(1);
    EXPECT_EQ(Time::scale, 1.0f) << c.name;
  }
}

TEST_F(ControlsCard, TheTitleScreensHelpButtonShowsTheSameCard) {
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(2);
  auto* card = world->FindComponent<ControlsOverlay>();
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->IsShown());  // the menu never opens it by itself
  EXPECT_EQ(Settings::GetInt(ControlsOverlay::kSeenKey), 0);
  Tap("BT_Help_Click");
  EXPECT_TRUE(card->IsShown());
  EXPECT_NE(world->Find("controlsCard"), nullptr);
  Hold(Key::Escape, true);
  Frames(1);
  EXPECT_FALSE(card->IsShown());
}

}  // namespace
}  // namespace flycar::test
