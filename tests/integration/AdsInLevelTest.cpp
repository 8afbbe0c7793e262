#include "LevelFixture.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "plugins/ads/AdOverlayView.h"
#include "plugins/ads/Ads.h"

namespace flycar::test {
namespace {

using AdManager = GoogleMobileAdsDemoScript;

// The real level with its ad manager serving the built-in creatives (loads take 0.2 s).
class AdsInLevel : public LevelTest {
 protected:
  AdsInLevel() {
    AdManager::ResetForTests();
    Deployment d;
    d.adLoadDelay = 0.2;
    Deployment::SetCurrent(d);
  }
  ~AdsInLevel() override { AdManager::ResetForTests(); }

  // Real seconds of frames: the ads run while the game's time stands still.
  void Real(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }
  AdManager& Ads() const { return *AdManager::Instance; }
  bool Showing(const char* overlay) const { return world->Find(overlay) != nullptr; }

  // A time-up (mode 1) with the interstitial that follows it closed again.
  void TimeUpAndCloseTheInterstitial() {
    StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 0.01f; });
    Real(0.5);  // the ad manager's start loads the first ads
    ASSERT_TRUE(Shown(Level().timesUpCanvas));
    ASSERT_TRUE(StepUntil([&] { return Showing("AdInterstitial"); }, 120));
    Real(3.1);
    Click("AdClose");
    Frames(1);
    ASSERT_EQ(Time::scale, 1.0f);
    Real(0.3);
    ASSERT_TRUE(Ads::IsRewardedVideoAvailable());
  }

  double VideoLength() const { return world->Find("AdRewardedVideo")->GetComponent<AdOverlayView>()->length; }
};

TEST_F(AdsInLevel, LevelStartHidesTheBannerAndHomeAsksForAnInterstitialAndTheBanner) {
  StartLevel(1);
  Real(0.3);
  Ads().ShowBannerAds();
  Real(0.3);
  ASSERT_TRUE(Ads::IsBannerShowing());
  // The next level: the ad manager is kept, the level's copy removes itself, the level hides the banner.
  ASSERT_TRUE(world->LoadSceneNow("Main"));
  Frames(2);
  EXPECT_FALSE(Ads::IsBannerShowing());
  EXPECT_EQ(Log::Count("ads: initialised with application key"), 1);

  Click("pauseClick");
  Click("homeClick");
  Frames(1);
  EXPECT_TRUE(Ads::IsInterstitialShowing());  // one was ready
  Real(0.3);
  EXPECT_TRUE(Ads::IsBannerShowing());
  EXPECT_EQ(Settings::GetString("SceneName"), "Splash");
}

TEST_F(AdsInLevel, AnInterstitialFollowsHalfASecondAfterAnEndStateAndPausesTheGame) {
  StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 0.6f; });
  Real(0.5);
  ASSERT_TRUE(Ads::IsInterstitialReady());
  ASSERT_TRUE(StepUntil([&] { return Shown(Level().timesUpCanvas); }, 120));
  const double ended = Time::now;
  Seconds(0.4);
  EXPECT_FALSE(Showing("AdInterstitial"));
  EXPECT_TRUE(StepUntil([&] { return Showing("AdInterstitial"); }, 10));
  EXPECT_GE(Time::now - ended, 0.49);
  Frames(1);
  EXPECT_EQ(Time::scale, 0.0f);
  EXPECT_TRUE(Audio::paused);
}

TEST_F(AdsInLevel, WatchingTheVideoToTheEndContinuesTheRun) {
  TimeUpAndCloseTheInterstitial();
  Tap("TimerContinue");
  EXPECT_TRUE(AdManager::TimeOut);
  EXPECT_FALSE(AdManager::Crashed || AdManager::FuelOver);
  ASSERT_TRUE(Showing("AdRewardedVideo"));
  Frames(1);  // the started notification pauses the game
  EXPECT_EQ(Time::scale, 0.0f);
  // While the video plays the level's buttons are covered.
  const glm::vec2 at = Named("TimerContinue").GetComponent<UiRect>()->ScreenRect().center();
  EXPECT_NE(Ui::HitTest(at), &Named("TimerContinue"));

  Real(VideoLength() + 0.1);
  EXPECT_TRUE(Ads().rewarded);
  EXPECT_TRUE(Shown(Level().timesUpCanvas));  // nothing is granted before the close
  Click("AdClose");
  Frames(1);
  EXPECT_FALSE(Ads().rewarded);
  EXPECT_FALSE(Shown(Level().timesUpCanvas));
  EXPECT_FALSE(Level().GameOver);
  EXPECT_EQ(Time::scale, 1.0f);
  Seconds(1.0);
  EXPECT_LT(Level().timerCounter, 180.0f);
  EXPECT_GT(Level().timerCounter, 178.0f);
}

TEST_F(AdsInLevel, ClosingTheVideoEarlyContinuesNothingAndTheButtonComesBackByTheLevelsTimer) {
  TimeUpAndCloseTheInterstitial();
  Tap("TimerContinue");
  ASSERT_TRUE(Showing("AdRewardedVideo"));
  Real(2.0);
  Click("AdClose");
  Frames(1);
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_TRUE(Shown(Level().timesUpCanvas));
  EXPECT_TRUE(Level().GameOver);
  EXPECT_FALSE(ButtonNamed("TimerContinue").interactable);
  Seconds(5.0);
  EXPECT_TRUE(ButtonNamed("TimerContinue").interactable);
  Real(0.3);
  EXPECT_TRUE(Ads::IsRewardedVideoAvailable());  // the next video loaded by itself
}

TEST_F(AdsInLevel, AFuelOverRewardReportedBeforeTheCloseResumesTheFuelOnce) {
  StartLevel(2, 0, [](PlayArea& level) { level.FuelNeedleRotation = -89.99f; });
  Real(0.5);
  ASSERT_TRUE(Shown(Level().lowFuleCanvas));
  ASSERT_TRUE(StepUntil([&] { return Showing("AdInterstitial"); }, 120));
  Real(3.1);
  Click("AdClose");
  Real(0.3);
  Tap("FuelContinue");
  EXPECT_TRUE(AdManager::FuelOver);
  Real(VideoLength() + 0.1);
  ASSERT_TRUE(Ads().rewarded);
  Click("AdClose");
  Frames(1);
  EXPECT_FALSE(Ads().rewarded);
  EXPECT_FALSE(Shown(Level().lowFuleCanvas));
  EXPECT_GT(Level().FuelNeedleRotation, -0.1f);  // full again, and only once
  EXPECT_FALSE(Level().GameOver);
}

TEST_F(AdsInLevel, TheFirstFlagWinsInTheOrderTimeOutFuelOverCrashed) {
  StartLevel(1);
  Frames(1);
  AdEvents& e = Ads::Events();
  struct Case {
    bool timeOut, fuelOver, crashed;
    bool time, fuel;
  };
  for (const Case& c : {Case{true, true, false, true, false}, Case{false, true, true, false, true},
                        Case{true, true, true, true, false}}) {
    Level().timerCounter = 10.0f;
    Level().FuelNeedleRotation = -50.0f;
    AdManager::TimeOut = c.timeOut;
    AdManager::FuelOver = c.fuelOver;
    AdManager::Crashed = c.crashed;
    Ads().rewardRun = Level();  // the run that asked
    e.RewardedVideoAdRewardedEvent.Raise(AdPlacement{});
    e.RewardedVideoAdClosedEvent.Raise();
    EXPECT_EQ(Level().timerCounter == 180.0f, c.time);
    EXPECT_EQ(Level().FuelNeedleRotation == 0.0f, c.fuel);
    EXPECT_FALSE(Ads().rewarded);
    // The flags are left as they were.
    EXPECT_EQ(AdManager::TimeOut, c.timeOut);
    EXPECT_EQ(AdManager::Crashed, c.crashed);
  }
}

TEST_F(AdsInLevel, ARewardReportedAfterTheCloseWaitsForTheNextVideosClose) {
  TimeUpAndCloseTheInterstitial();
  AdsConfig late = Ads::Config();
  late.rewardTiming = RewardTiming::AfterClose;
  Ads::Configure(late);
  Tap("TimerContinue");
  Real(VideoLength() + 0.1);
  Click("AdClose");
  Frames(2);
  EXPECT_TRUE(Ads().rewarded);  // arrived after the close, which found none
  EXPECT_TRUE(Shown(Level().timesUpCanvas));

  // The next video, closed early with no reward of its own, continues by the flags set now.
  Seconds(5.0);
  Real(0.3);
  Tap("TimerContinue");
  ASSERT_TRUE(Showing("AdRewardedVideo"));
  Real(1.0);
  Click("AdClose");
  Frames(1);
  EXPECT_FALSE(Shown(Level().timesUpCanvas));
  EXPECT_FALSE(Ads().rewarded);
  EXPECT_EQ(Level().timerCounter, 180.0f);
}

TEST_F(AdsInLevel, TheRewardOfARunThatIsGoneIsDroppedAndTheNewRunKeepsItsOwnState) {
  TimeUpAndCloseTheInterstitial();
  Tap("TimerContinue");
  ASSERT_TRUE(Showing("AdRewardedVideo"));
  // Under the video the run is replaced by a new one (a restart, or home and back).
  ASSERT_TRUE(world->LoadSceneNow("Main"));
  Frames(1);
  const float countdown = Level().timerCounter;
  EXPECT_EQ(Time::scale, 0.0f);  // the video still holds the clock
  Real(VideoLength() + 0.1);
  ASSERT_TRUE(Ads().rewarded);
  Click("AdClose");
  Frames(1);
  EXPECT_EQ(Log::Count("its reward is dropped"), 1);
  EXPECT_FALSE(Ads().rewarded);
  EXPECT_EQ(Level().timerCounter, countdown);  // no 180 s of the old run's continue
  EXPECT_EQ(Time::scale, 1.0f);
}

TEST_F(AdsInLevel, RateAndMoreGamesOpenTheStorePages) {
  StartLevel(1);
  Level().rateClick();
  Level().moreClick();
  EXPECT_EQ(Application::OpenedUrls(),
            (std::vector<std::string>{Deployment::Current().applink(), Deployment::Current().developerLink()}));
}

}  // namespace
}  // namespace flycar::test
