// Every overlay takes the keys and gamepad buttons for itself: a table of overlays × presses in
// which nothing beneath the overlay is pressed, no car is driven, no scene changes, and the
// overlay's own action happens (its focus moves, its focused button is pressed, it closes, or
// its home shortcut leaves the level).
#include <memory>
#include <utility>
#include <vector>

#include "LevelFixture.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/level/ControlsOverlay.h"
#include "game/menu/Splash.h"
#include "game/ui/ModalOverlay.h"
#include "plugins/ads/AdOverlayView.h"
#include "plugins/ads/Ads.h"

namespace flycar::test {
namespace {

using AdManager = GoogleMobileAdsDemoScript;

struct KeyPress {
  const char* name;
  Key key;
  PadButton pad;
};
const KeyPress kPresses[] = {{"Enter", Key::Return, PadButton::Count}, {"Esc", Key::Escape, PadButton::Count},
                             {"Left", Key::Left, PadButton::Count},    {"Right", Key::Right, PadButton::Count},
                             {"Up", Key::Up, PadButton::Count},        {"Down", Key::Down, PadButton::Count},
                             {"H", Key::H, PadButton::Count},          {"pad A", Key::None, PadButton::A},
                             {"pad B", Key::None, PadButton::B},       {"pad Start", Key::None, PadButton::Start}};
constexpr int kPressCount = static_cast<int>(std::size(kPresses));

// What a press does to the overlay (Skip: not pressed in this table).
enum class Does { Nothing, Focus, Press, Close, Home, Skip };
using Row = std::array<Does, kPressCount>;  // in the order of kPresses
constexpr Does N = Does::Nothing, F = Does::Focus, P = Does::Press, C = Does::Close, H = Does::Home,
               S = Does::Skip;

class OverlayKeys : public LevelTest {
 protected:
  ~OverlayKeys() override { AdManager::ResetForTests(); }

  // The level's ad manager serves the built-in creatives (loads take 0.2 s).
  void ServeAds() {
    AdManager::ResetForTests();
    Deployment d;
    d.adLoadDelay = 0.2;
    Deployment::SetCurrent(d);
  }
  void Real(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }

  void Press(const KeyPress& k, bool down) {
    if (k.key != Key::None) Input::InjectKey(k.key, down);
    else Input::InjectPadButton(k.pad, down);
  }

  // Runs every press of the table on the overlay that `open` brings up (again, once a press
  // closed it or went home).
  void RunTable(const char* overlayName, const std::function<void()>& open, const Row& row) {
    for (int i = 0; i < kPressCount; ++i) {
      const Does does = row[static_cast<std::size_t>(i)];
      if (does == Does::Skip) continue;
      const KeyPress& k = kPresses[i];
      const std::string what = std::string(overlayName) + ", " + k.name;
      open();
      Ref<ModalOverlay> overlay = ModalOverlay::Topmost();
      ASSERT_TRUE(overlay) << what << ": no overlay is up";
      const int focus = overlay->focus;
      // Counts the focused button's clicks, also when the click closes the overlay with it.
      Button* focused = overlay->Focused();
      const std::string focusedName = focused ? focused->node().name() : "";
      auto focusedClicks = std::make_shared<int>(0);
      if (focused) focused->OnClick([focusedClicks] { ++*focusedClicks; });
      const std::string scene = Scenes::Active();
      const Splash* menu = world->FindComponent<Splash>();
      const auto screen = menu ? menu->screen() : Splash::Screen::Title;
      const int car = menu ? menu->current_Car : 0;
      std::vector<std::pair<Ref<Button>, int>> beneath;
      for (Button* b : world->FindComponents<Button>())
        if (&b->node() != &overlay->node() && !b->node().IsDescendantOf(overlay->node()))
          beneath.emplace_back(b, b->clickCount());

      Press(k, true);
      Frames(1);
      if (auto* level = world->FindComponent<PlayArea>(); level && level->RCCV3) {
        const VehicleInput& input = level->RCCV3->input;
        EXPECT_TRUE(input.throttle == 0.0f && input.brake == 0.0f && input.steer == 0.0f) << what << ": drove";
      }
      Press(k, false);
      Frames(1);

      if (does == Does::Home) {
        EXPECT_EQ(Scenes::Active(), "Splash") << what;
        continue;
      }
      EXPECT_EQ(Scenes::Active(), scene) << what;
      if (menu && world->FindComponent<Splash>() == menu) {
        EXPECT_EQ(menu->screen(), screen) << what;
        EXPECT_EQ(menu->current_Car, car) << what;
      }
      for (const auto& [b, clicks] : beneath) {
        if (!b) continue;
        EXPECT_EQ(b->clickCount(), clicks) << what << ": pressed " << b->node().name();
      }
      const bool up = overlay && overlay->IsActiveAndEnabled();
      switch (does) {
        case Does::Nothing:
          EXPECT_TRUE(up && overlay->focus == focus) << what << ": expected nothing";
          break;
        case Does::Focus:
          EXPECT_TRUE(up && overlay->focus != focus) << what << ": expected the focus to move";
          break;
        case Does::Press:
          EXPECT_EQ(*focusedClicks, 1) << what << ": expected a press of " << (focused ? focusedName : "a focused button");
          break;
        case Does::Close:
          EXPECT_FALSE(up) << what << ": expected it to close";
          break;
        case Does::Home:
        case Does::Skip: break;
      }
    }
  }

  // A time-up in mode 1 with its panel up.
  void TimeUp() {
    StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 0.01f; });
    Frames(1);
  }
};

TEST_F(OverlayKeys, PausePanel) {
  StartLevel(1);
  RunTable("pause", [&] {
    if (!world->FindComponent<PlayArea>()) StartLevel(1);  // back from home
    if (!Shown(Level().pauseAlert)) Click("pauseClick");
  }, Row{P, C, F, F, F, F, H, P, C, C});
}

TEST_F(OverlayKeys, EndPanel) {
  TimeUp();
  RunTable("time-up", [&] {
    if (!world->FindComponent<PlayArea>() || !Shown(Level().timesUpCanvas)) TimeUp();
    if (!ButtonNamed("TimerContinue").interactable) Seconds(5.1);  // the last press asked for a video
  }, Row{P, N, F, F, F, F, H, P, N, N});
}

// The offer's focus skips the BUY the player cannot pay for; Enter or A on the focused BUY buys
// car 1, which takes the player to the menu.
TEST_F(OverlayKeys, UnlockOffer) {
  StartLevel(1);
  RunTable("unlock offer", [&] {
    if (Scenes::Active() != "Main") StartLevel(1);
    if (Shown(Level().UnlockCarCanvas)) return;
    Settings::SetInt("CarLock1", 0);
    Settings::SetInt("FirstTime", 0);
    Settings::SetInt("VireoTotal_Money", 1499);  // car 1 (500) in reach, car 2 (1500) not
    Level().UpdateScore();
  }, Row{H, C, F, F, F, F, N, H, C, N});
}

TEST_F(OverlayKeys, ControlsCard) {
  Settings::SetInt(ControlsOverlay::kSeenKey, 0);
  StartLevel(1);
  RunTable("card", [&] {
    auto* card = world->FindComponent<ControlsOverlay>();
    if (!card->IsShown()) {
      card->Show();
      Frames(1);
    }
  }, Row{C, C, C, C, C, C, C, C, C, C});
}

TEST_F(OverlayKeys, InterstitialOverAnEndPanel) {
  ServeAds();
  TimeUp();
  // Before its close shows, Enter, Esc and the buttons do nothing at all (the arrows would
  // put the focus on the creative).
  ASSERT_TRUE(StepUntil([] { return Ads::IsInterstitialShowing(); }, 120));
  RunTable("interstitial, close not shown", [] {}, Row{N, N, S, S, S, S, N, N, N, N});
  RunTable("interstitial", [&] {
    if (!Ads::IsInterstitialShowing()) {
      ASSERT_TRUE(StepUntil([] { return Ads::IsInterstitialReady(); }, 120));
      AdManager::Instance->Show_I();
      Frames(1);
    }
    ASSERT_TRUE(StepUntil([&] { return world->Find("AdClose") != nullptr; }, 400));
  }, Row{P, C, F, F, F, F, N, P, C, N});
  EXPECT_TRUE(Application::OpenedUrls().empty());  // the creative was never pressed
}

TEST_F(OverlayKeys, RewardedVideoOverAnEndPanel) {
  ServeAds();
  TimeUp();
  ASSERT_TRUE(StepUntil([] { return Ads::IsInterstitialShowing(); }, 120));
  Real(3.1);
  Click("AdClose");
  RunTable("rewarded video", [&] {
    if (Ads::IsRewardedVideoShowing()) return;
    Seconds(5.1);
    ASSERT_TRUE(StepUntil([] { return Ads::IsRewardedVideoAvailable(); }, 120));
    Click("TimerContinue");
    Frames(1);
  }, Row{P, C, F, F, F, F, N, P, C, N});
  EXPECT_TRUE(Shown(Level().timesUpCanvas));  // every video was closed early: nothing continued
}

TEST_F(OverlayKeys, MenuInterstitialPromotionPanelAndCard) {
  ServeAds();
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(2);
  Splash& menu = *world->FindComponent<Splash>();
  RunTable("menu interstitial", [&] {
    if (!Ads::IsInterstitialShowing()) {
      ASSERT_TRUE(StepUntil([] { return Ads::IsInterstitialReady(); }, 120));
      AdManager::Instance->Show_I();
      Frames(1);
    }
    ASSERT_TRUE(StepUntil([&] { return world->Find("AdClose") != nullptr; }, 400));
  }, Row{P, C, F, F, F, F, N, P, C, N});
  RunTable("promotion", [&] {
    if (!menu.marketingPanel->ActiveSelf()) menu.marketingPanel->SetActive(true);
  }, Row{P, C, F, F, F, F, N, P, C, N});
  RunTable("menu card", [&] {
    auto* card = world->FindComponent<ControlsOverlay>();
    if (!card->IsShown()) {
      card->Show();
      Frames(1);
    }
  }, Row{C, C, C, C, C, C, C, C, C, C});
}

// A tap beside the promotion panel closes nothing and reaches nothing; Esc closes the panel
// although the pointer never came near it.
TEST_F(OverlayKeys, ThePromotionPanelTakesTapsAroundItAndClosesWithoutAPointer) {
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(2);
  Splash& menu = *world->FindComponent<Splash>();
  menu.marketingPanel->SetActive(true);
  Frames(1);
  const int sound = Settings::GetInt("Flying_Game_Sound");
  Tap("BT_Sound_Click");  // beside the panel, in the bottom-left corner
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), sound);
  EXPECT_EQ(ButtonNamed("BT_Sound_Click").clickCount(), 0);
  EXPECT_TRUE(menu.marketingPanel->ActiveSelf());
  Input::InjectKey(Key::Escape, true);
  Frames(1);
  Input::InjectKey(Key::Escape, false);
  Frames(1);
  EXPECT_FALSE(menu.marketingPanel->ActiveSelf());
  EXPECT_EQ(menu.screen(), Splash::Screen::Title);  // Esc went to the panel alone
}

}  // namespace
}  // namespace flycar::test
