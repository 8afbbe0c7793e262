/*
 * These tests play the menu scene through taps, keys and gamepad buttons, then compare the screen,
 * the coin texts and the stored settings. Open loads the scene and runs its first frame. Settings
 * outlive a scene load, so tests that open the menu repeatedly put locks and coins back
 * themselves. The later tests follow a chosen mode into the level and back, and check the
 * interface scale and the turning car on their own.
 */
#include "engine/Time.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "game/level/PlayArea.h"
#include "game/menu/Splash.h"
#include "game/ui/BTScale.h"
#include "game/vehicle/CarRotation.h"
#include "support/FailingDisk.h"
#include "support/SceneTest.h"

namespace flycar {
namespace {

// The real menu scene after a first install (the ad manager's creation wrote car 0 unlocked).
class MenuTest : public test::SceneTest {
 protected:
  void Open(int coins = 0) {
    ASSERT_TRUE(world->LoadSceneNow("Splash"));
    // The balance is written before the first frame, so the coin texts already show it when Open
    // returns.
    Settings::SetInt("VireoTotal_Money", coins);
    Frames(1);
  }
  // Looked up on each call because a scene load replaces the menu; a reference kept across a load
  // would point to the old one.
  Splash& Menu() const { return *world->FindComponent<Splash>(); }
  bool LockShown() const { return Menu().Lock->ActiveInHierarchy(); }
  std::vector<std::string> Coins() const {
    std::vector<std::string> out;
    for (const auto& t : Menu().CoinTxt) out.push_back(t->GetText());
    return out;
  }
  bool ModeOpen() const { return Menu().Main->CurrentClip() == "ModeOpen"; }
};

TEST_F(MenuTest, StartsOnTheTitleWithTheBalanceAndSoundOnAfterAFirstInstall) {
  Open(42);
  EXPECT_TRUE(Named("Splash_alert").ActiveInHierarchy());
  EXPECT_FALSE(Exists("ChooseCar"));
  EXPECT_FALSE(Exists("moreGamePoster"));
  EXPECT_FALSE(Exists("marketingPanel"));
  ASSERT_EQ(Menu().CoinTxt.size(), 2u);
  EXPECT_EQ(Coins(), (std::vector<std::string>{"42", "42"}));
  // Open writes nothing but the coins, so the sound switch and the next value must already be in
  // place after a first start.
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 1);
  EXPECT_EQ(Settings::GetInt("Zombie"), 100);
  EXPECT_EQ(Menu().Sound_Icon_Image->texture, Menu().Sound_Icon_On);
  EXPECT_TRUE(BGSound::Instance()->BackgroundSound->IsPlaying());
  EXPECT_EQ(Splash::instance.get(), &Menu());
}

TEST_F(MenuTest, BrowsingWrapsAroundAndStoresEveryCarShownLockedOrNot) {
  Open();
  Tap("BT_Play_Click");
  EXPECT_TRUE(Named("ChooseCar").ActiveInHierarchy());
  EXPECT_FALSE(Exists("Splash_alert"));
  ASSERT_EQ(Menu().Cars.size(), 3u);
  struct Step {
    const char* button;
    int car;
  };
  // The first step goes left from car 0 and wraps to 2, the second goes right from 2 and wraps to
  // 0. The rest walk once through all three cars.
  for (const Step& step : {Step{"LeftClick", 2}, Step{"RightClick", 0}, Step{"RightClick", 1}, Step{"RightClick", 2},
                           Step{"RightClick", 0}}) {
    Tap(step.button);
    EXPECT_EQ(Menu().current_Car, step.car) << step.button;
    // The car shown is stored even while locked, so a stored UserCar does not prove that the
    // player owns it.
    EXPECT_EQ(Settings::GetInt("UserCar"), step.car);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Menu().Cars[i]->ActiveSelf(), i == step.car) << step.button << " " << i;
    EXPECT_EQ(LockShown(), step.car != 0);
  }
}

TEST_F(MenuTest, ALockedCarShowsItsPriceAndNextDoesNothingUntilItIsBought) {
  struct Case {
    int car;
    int coins;
    bool buys;
    int left;
    const char* price;
  };
  // Each price is tried with one coin too few and then with enough: 499 against 500 buys nothing,
  // exactly 500 leaves 0, and 1600 against 1500 leaves 100.
  for (const Case& c : {Case{1, 499, false, 499, "500 Coins"}, Case{1, 500, true, 0, "500 Coins"},
                        Case{2, 1499, false, 1499, "1500 Coins"}, Case{2, 1600, true, 100, "1500 Coins"}}) {
    SCOPED_TRACE(testing::Message() << "car " << c.car << " with " << c.coins);
    // The case before may have bought a car, and the locks would carry over into this one.
    Settings::SetInt("CarLock1", 0);
    Settings::SetInt("CarLock2", 0);
    Open(c.coins);
    Tap("BT_Play_Click");
    // Counting taps from zero works because the menu opens on car 0, even though the case before
    // left another car in UserCar.
    for (int i = 0; i < c.car; ++i) Tap("RightClick");
    EXPECT_TRUE(LockShown());
    EXPECT_EQ(Named("Car_Price").GetComponent<Label>()->GetText(), c.price);
    // The same button is tapped before and after the purchase: it must be ignored while the car is
    // locked and open the modes once it is owned.
    Tap("Choose_Car_Next_Click");
    EXPECT_FALSE(ModeOpen());
    EXPECT_EQ(Menu().screen(), Splash::Screen::CarSelection);
    Tap("UnlockCar");
    EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), c.left);
    EXPECT_EQ(Coins(), (std::vector<std::string>{std::to_string(c.left), std::to_string(c.left)})) << "every coin text";
    EXPECT_EQ(Settings::GetInt("CarLock" + std::to_string(c.car)), c.buys ? 1 : 0);
    EXPECT_EQ(LockShown(), !c.buys);
    Tap("Choose_Car_Next_Click");
    EXPECT_EQ(ModeOpen(), c.buys);
  }
}

TEST_F(MenuTest, BuyingACarThatIsUnlockedAlreadyChargesNothing) {
  Settings::SetInt("CarLock1", 1);
  Open(700);
  Tap("BT_Play_Click");
  for (int car : {0, 1}) {
    // The car is set and the purchase called directly, so the purchase code itself has to refuse.
    // 700 coins would cover car 1's price of 500, so a wrong charge would show as 200.
    Menu().current_Car = car;
    Menu().UnlockCar();  // car 0 has no price, car 1 is owned
    EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 700) << car;
    EXPECT_EQ(Settings::GetInt("CarLock1"), 1);
  }
}

// The disk fills up at each write point of a purchase in turn: a purchase that is not saved
// leaves coins and lock as they were and says so until another car is shown.
TEST_F(MenuTest, APurchaseThatCannotBeSavedChangesNothingAndSaysSo) {
  test::FailingDisk disk;
  ASSERT_TRUE(store.Open(dataDir.path()));  // on the failing disk from here on
  Open(600);
  Tap("BT_Play_Click");
  Tap("RightClick");
  int notSaved = 0;
  // The loop has no upper limit. Each round lets one more write through before the disk fails,
  // until the purchase gets all its writes done and the break is reached.
  for (int point = 1;; ++point) {
    SCOPED_TRACE("disk full from write point " + std::to_string(point));
    ASSERT_TRUE(Settings::SetInt("VireoTotal_Money", 600));
    ASSERT_TRUE(Settings::SetInt("CarLock1", 0));
    // Going to car 0 and back makes the menu read the lock just reset, and it clears the message
    // left by the round before.
    Tap("LeftClick");
    Tap("RightClick");  // shows car 1 again, locked
    ASSERT_TRUE(LockShown());
    EXPECT_FALSE(Exists("PurchaseMessage"));
    // The disk fails during the purchase tap alone; the resets and the browsing around it also
    // write settings and have to succeed.
    disk.FailFrom(point);
    Tap("UnlockCar");
    disk.Disarm();
    // The purchase went through, so the failure point lies beyond its last write: 600 less 500
    // leaves 100, and no message may show.
    if (Settings::GetInt("CarLock1") == 1) {
      EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 100);
      EXPECT_FALSE(Exists("PurchaseMessage"));
      break;
    }
    ++notSaved;
    EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 600);
    EXPECT_EQ(Coins(), (std::vector<std::string>{"600", "600"}));
    EXPECT_TRUE(LockShown());
    ASSERT_TRUE(Exists("PurchaseMessage"));
    EXPECT_EQ(Named("PurchaseMessage").GetComponent<Label>()->GetText(), "Purchase failed: could not save");
    EXPECT_TRUE(Log::Contains("could not be saved"));
    // Opening the store again reads the values from the file, so a half-written purchase would
    // show here even if the values in memory had been put back.
    ASSERT_TRUE(store.Open(dataDir.path()));  // and nothing of it reached the file
    EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 600);
    EXPECT_EQ(Settings::GetInt("CarLock1"), 0);
  }
  // Without at least one failed purchase the loop would have passed on its first round and tested
  // nothing about failing writes.
  EXPECT_GT(notSaved, 0);
  // The world and the store belong to the fixture and outlive the local disk, so both are let go
  // while it still exists, the world first because it uses the settings.
  world.reset();
  store.Close();
}

TEST_F(MenuTest, TogglingSoundTwiceReturnsKeyIconAndMusicToTheirFirstState) {
  Open();
  AudioSource& music = *BGSound::Instance()->BackgroundSound;
  ASSERT_TRUE(music.IsPlaying());
  Tap("BT_Sound_Click");
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 0);
  EXPECT_EQ(Menu().Sound_Icon_Image->texture, Menu().Sound_Icon_off);
  EXPECT_FALSE(music.IsPlaying());
  Tap("BT_Sound_Click");
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 1);
  EXPECT_EQ(Menu().Sound_Icon_Image->texture, Menu().Sound_Icon_On);
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_FLOAT_EQ(music.volume, 1.0f);
}

TEST_F(MenuTest, SoundOffStaysOffAtTheNextMenuStart) {
  Open();
  Tap("BT_Sound_Click");
  // The load is given three frames to happen; Menu() then finds the new scene's menu, which has to
  // take the stored 0 over the first-install default of 1.
  Scenes::Load("Splash");
  Frames(3);
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 0);
  EXPECT_EQ(Menu().Sound_Icon_Image->texture, Menu().Sound_Icon_off);
  EXPECT_FALSE(BGSound::Instance()->BackgroundSound->IsPlaying());
}

TEST_F(MenuTest, RateOpensTheStorePageAndExitQuits) {
  Open();
  Tap("BT_RateUs_Click");
  EXPECT_EQ(Settings::GetInt("RateUs"), 10);
  ASSERT_EQ(Application::OpenedUrls().size(), 1u);
  EXPECT_NE(Application::OpenedUrls()[0].find("details?id="), std::string::npos);
  EXPECT_FALSE(world->quitRequested);
  Tap("BT_Exit_Click");
  EXPECT_TRUE(world->quitRequested);
}

// A mode button stores the mode and the level, and the loading scene brings the level; the
// level takes the listener and softens the music, and home (H on the pause panel) brings both
// back to the menu.
TEST_F(MenuTest, AModeLeadsThroughLoadingIntoTheLevelAndHomeComesBack) {
  Open();
  Tap("BT_Play_Click");
  Tap("Choose_Car_Next_Click");
  Frames(20);  // the mode selection grows in
  Tap("ModeClick2");
  EXPECT_EQ(Settings::GetInt("Mode"), 2);
  EXPECT_EQ(Settings::GetString("SceneName"), "Main");
  ASSERT_TRUE(StepUntil([this] { return world->sceneName() == "Main"; }, 10));
  Frames(1);
  // The music's node lives on into the level but must give up its listener there, so that the
  // camera's is the active one. Coming home reverses this.
  Node& forSound = *world->Find("ForSound");
  EXPECT_EQ(forSound.GetComponent<Listener>(), nullptr);
  ASSERT_NE(Listener::Active(), nullptr);
  EXPECT_EQ(Listener::Active()->node().name(), "Main Camera");
  EXPECT_FLOAT_EQ(BGSound::Instance()->BackgroundSound->volume, 0.5f);
  EXPECT_TRUE(BGSound::Instance()->BackgroundSound->IsPlaying());

  Press(Key::H);  // no home button on screen while driving
  EXPECT_EQ(world->sceneName(), "Main");
  Press(Key::Escape);  // the pause panel with its home button
  // The click sound is silenced first, so that hearing it below can only come from the H key and
  // not from an earlier button.
  BGSound::Instance()->BTSound->Stop();
  // The key is pressed and released by hand because the sound has to be checked in between, before
  // the scene changes.
  Input::InjectKey(Key::H, true);
  Frames(1);
  EXPECT_TRUE(BGSound::Instance()->BTSound->IsPlaying());  // the level's click
  Input::InjectKey(Key::H, false);
  ASSERT_TRUE(StepUntil([this] { return world->sceneName() == "Splash"; }, 5));
  Frames(1);
  EXPECT_EQ(Settings::GetString("SceneName"), "Splash");
  ASSERT_NE(Listener::Active(), nullptr);
  EXPECT_EQ(Listener::Active()->node().name(), "ForSound");
  EXPECT_FLOAT_EQ(BGSound::Instance()->BackgroundSound->volume, 1.0f);
  // The level was left from its pause panel, so the menu must not inherit a stopped clock.
  EXPECT_FLOAT_EQ(Time::scale, 1.0f);
  EXPECT_TRUE(Named("Splash_alert").ActiveInHierarchy());
}

// Keyboard and gamepad reach every screen; Esc does nothing on the title.
TEST_F(MenuTest, KeyboardAndGamepadBrowseBuyChooseAndGoBack) {
  struct Device {
    const char* name;
    std::function<void()> left, right, choose, back;
  };
  // Both helpers return an action to run later, which lets one script below drive either device.
  // The key or button is captured by value, since the helper's parameter is gone by then.
  auto key = [this](Key k) { return [this, k] { Press(k); }; };
  auto pad = [this](PadButton b) {
    return [this, b] {
      // One frame passes with the button down and one with it up, so two presses in a row count as
      // two.
      Input::InjectPadButton(b, true);
      Frames(1);
      Input::InjectPadButton(b, false);
      Frames(1);
    };
  };
  const Device devices[] = {
      {"keyboard", key(Key::Left), key(Key::Right), key(Key::Return), key(Key::Escape)},
      {"gamepad", pad(PadButton::DpadLeft), pad(PadButton::DpadRight), pad(PadButton::A), pad(PadButton::B)}};
  for (const Device& d : devices) {
    SCOPED_TRACE(d.name);
    // The round before bought car 1, and this one needs it locked again for the purchase step.
    Settings::SetInt("CarLock1", 0);
    Open(500);
    d.back();
    EXPECT_EQ(Menu().screen(), Splash::Screen::Title);
    EXPECT_FALSE(world->quitRequested);
    d.choose();  // the focus starts on play
    EXPECT_EQ(Menu().screen(), Splash::Screen::CarSelection);
    d.right();
    EXPECT_EQ(Menu().current_Car, 1);
    d.choose();  // a locked car: buy it
    EXPECT_EQ(Settings::GetInt("CarLock1"), 1);
    EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 0);
    d.choose();  // now on to the modes
    EXPECT_EQ(Menu().screen(), Splash::Screen::ModeSelection);
    d.back();
    EXPECT_EQ(Menu().screen(), Splash::Screen::CarSelection);
    EXPECT_EQ(Menu().Main->CurrentClip(), "ModeClose");
    d.left();
    EXPECT_EQ(Menu().current_Car, 0);
    d.back();
    EXPECT_EQ(Menu().screen(), Splash::Screen::Title);
    d.right();  // focus to the sound button
    d.choose();
    EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 0);
    // Sound is switched back on so that the next device's toggle ends at 0 as well.
    Settings::SetInt("Flying_Game_Sound", 1);
  }
  // From the modes, the second one with the keyboard starts the fuel level.
  Open();
  // The first Return is play, the second goes on from car 0, which needs no purchase, and Right
  // moves the focus from the first mode to the second.
  Press(Key::Return);
  Press(Key::Return);
  Press(Key::Right);
  Press(Key::Return);
  EXPECT_EQ(Settings::GetInt("Mode"), 2);
  EXPECT_TRUE(StepUntil([this] { return world->sceneName() == "Main"; }, 10));
}

TEST_F(MenuTest, InterfaceFollowsTheWindowSizeAgainstTheDesignResolution) {
  Open();
  const UiRect& play = *Named("BT_Play_Click").GetComponent<UiRect>();
  struct Case {
    glm::vec2 canvas;
    // The factor on the design sizes. In each row it is the shorter side over 600: 2560 × 1440
    // gives 1440 / 600 = 2.4, so the 260 × 84 button becomes 624 × 201.6. Extra width alone, as in
    // 2064 × 600, changes nothing.
    float k;
  };
  // A portrait window is laid out for 600 design units across: 1032 × 1200 takes 1032 / 600.
  for (const Case& c : {Case{{1032, 600}, 1.0f}, Case{{2064, 600}, 1.0f}, Case{{1032, 1200}, 1.72f},
                        Case{{2560, 1440}, 2.4f}, Case{{800, 480}, 0.8f}}) {
    Ui::SetCanvasSize(c.canvas);
    Frames(1);
    const Rect r = play.ScreenRect();
    EXPECT_NEAR(r.width, 260.0f * c.k, 0.5f) << c.canvas.x << "x" << c.canvas.y;
    EXPECT_NEAR(r.height, 84.0f * c.k, 0.5f);
    // Still inside the screen, centred across it.
    EXPECT_NEAR(r.center().x, c.canvas.x / 2, 0.5f);
    EXPECT_GE(r.y, 0.0f);
    // Font sizes and corner radii are numbers of their own and do not follow from a larger
    // rectangle, so they are checked separately.
    EXPECT_NEAR(Named("Caption").GetComponent<Label>()->fontSize, 40.0f * c.k, 0.01f);
    EXPECT_NEAR(Named("BT_Sound_Click").GetComponent<Panel>()->cornerRadius, 38.0f * c.k, 0.01f);  // stays round
  }
}

TEST(BTScaleFactor, TheNarrowerSideOfTheReferenceLimits) {
  test::TempDir dir;
  World world;
  Ui::SetCanvasSize({2064.0f, 600.0f});
  Node& screen = world.CreateNode("Screen");
  screen.AddComponent<UiRect>().Stretch();
  // The factor is read without running a frame, so it has to follow the canvas size at once. Twice
  // the width at the same height still gives 1.
  EXPECT_FLOAT_EQ(BTScale::Factor(*screen.GetComponent<UiRect>()), 1.0f);
  Ui::SetCanvasSize({1032.0f, 1200.0f});  // portrait: its width against 600 design units
  EXPECT_FLOAT_EQ(BTScale::Factor(*screen.GetComponent<UiRect>()), 1.72f);
  Ui::SetCanvasSize({1200.0f, 1032.0f});  // nearly square: its height
  EXPECT_FLOAT_EQ(BTScale::Factor(*screen.GetComponent<UiRect>()), 1.72f);
  // The canvas size is shared by the whole test program, so the design size is put back for the
  // tests that follow.
  Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
}

TEST(CarRotationTest, TurnsAboutItsOwnUpAxisAndStartsTimeAgain) {
  World world;
  for (bool turning : {true, false}) {
    // Time is stopped before the car exists; the component has to start it again, even in the
    // round where the table does not turn.
    Time::scale = 0.0f;
    Node& car = world.CreateNode("Car");
    car.SetEulerAngles({0.0f, 0.0f, 30.0f});  // tilted: the own up axis is not the world's
    const glm::vec3 up = car.Up();
    auto& table = car.AddComponent<CarRotation>();
    table.rotate1 = turning;
    world.StepSeconds(1.0);
    EXPECT_FLOAT_EQ(Time::scale, 1.0f);
    // A turn about the car's own up axis leaves that axis where it was, while one about the
    // world's would swing the tilted axis round.
    EXPECT_NEAR(glm::length(car.Up() - up), 0.0f, 1e-4f);  // the axis itself stays
    // Multiplying by the inverse of the 30 degree start tilt leaves just the turn made since,
    // which is 20 degrees after one second.
    const float turned = glm::degrees(glm::angle(car.rotation() * glm::inverse(glm::quat(glm::radians(glm::vec3(0, 0, 30))))));
    EXPECT_NEAR(turned, turning ? 20.0f : 0.0f, 0.5f) << turning;
    // The car is removed and a frame run before the next round, so that the new car alone can
    // bring the time scale back to 1.
    world.Destroy(car);
    world.StepFrames(1);
  }
}

}  // namespace
}  // namespace flycar
