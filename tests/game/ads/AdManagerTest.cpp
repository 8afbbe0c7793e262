/*
 * Runs the ad manager in a test world and checks the settings it writes, its log lines, the
 * pausing of time and sound, and the promotion panel. The state it touches is process-wide, so
 * AdManagerTest resets it before and after each test. A test that needs other deployment values
 * publishes them with SetCurrent before Create, because the manager's start steps run there.
 * PromotionFeed adds a local HTTP server and a menu panel, and steps frames until the feed's two
 * routines have ended.
 */
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Presentation.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/services/TestServer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/deployment/Deployment.h"
#include "plugins/ads/Ads.h"
#include "plugins/ads/EmbeddedAdContent.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

using AdManager = GoogleMobileAdsDemoScript;

// A fixture scene with the ad manager on "ForAdd"; the SDK loads in 0.2 s of real time.
class AdManagerTest : public WorldTest {
 protected:
  // Statics left by an earlier test are cleared first, and the deployment is published last. No ad
  // manager exists yet, so a test can still change the settings its start will read.
  AdManagerTest() {
    AdManager::ResetForTests();
    Audio::Reset();
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    InstallPresentationSystems(*world, true, false);
    deployment.adLoadDelay = 0.2;
    Deployment::SetCurrent(deployment);
  }
  // Cleaning up here rather than at the end of each test body means a test that stops early at an
  // ASSERT still leaves nothing to the next one. The base class is destroyed afterwards, so its
  // members are still usable here.
  ~AdManagerTest() override {
    AdManager::ResetForTests();
    Deployment::Reset();
    Audio::Reset();
  }

  // Creates "ForAdd" with the ad manager (its Awake runs now) and runs its first frame.
  AdManager& Create() {
    auto& ads = world->CreateNode("ForAdd").AddComponent<AdManager>();
    Frames(1);
    return ads;
  }
  // Turns seconds into frames at 60 a second. The added 0.5 makes the cast round to the nearest
  // frame instead of cutting down: 0.3 s gives 18 frames and 3.1 s gives 186.
  void Run(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }

  // Tests edit this and pass it to SetCurrent again, before Create when the start has to see the
  // change.
  Deployment deployment;
};

TEST_F(AdManagerTest, FirstRunWritesTheDefaultsAndASecondRunWritesNothing) {
  Create();
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 0);
  EXPECT_EQ(Settings::GetInt("FirstTimeInstall"), 123456);
  EXPECT_EQ(Settings::GetInt("CarLock0"), 1);

  // The next run of the game: a new world over the same store, with coins earned meanwhile.
  world.reset();
  // Only the world and the manager's statics are renewed. The settings stay, so FirstTimeInstall
  // still holds 123456 and the next Create must skip the defaults.
  AdManager::ResetForTests();
  world = std::make_unique<World>();
  // 740 and 0 both differ from the defaults of 0 and 1, so a second writing of the defaults would
  // show in either value.
  Settings::SetInt("VireoTotal_Money", 740);
  Settings::SetInt("CarLock0", 0);  // changed outside the game: the defaults do not run again
  Create();
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 740);
  EXPECT_EQ(Settings::GetInt("CarLock0"), 0);
}

TEST_F(AdManagerTest, ASecondAdManagerRemovesItselfAndTheSdkStartsOnce) {
  AdManager& first = Create();
  EXPECT_EQ(AdManager::Instance.get(), &first);
  EXPECT_TRUE(Ads::IsInitialised());
  // Taken before the copy appears and compared again after it: a copy that subscribed as well
  // would raise the count, and one that unsubscribed the first manager's handlers would lower it.
  EXPECT_EQ(Ads::Events().SubscriptionCount(), 28u);

  Settings::SetInt("FirstTimeInstall", 0);  // would write the defaults again if the copy ran them
  Settings::SetInt("VireoTotal_Money", 5);
  Node& copy = world->CreateNode("ForAdd");
  copy.AddComponent<AdManager>();
  // The Ref turns false once its node is destroyed, so the check below never has to go through the
  // dangling `copy` reference.
  const Ref<Node> copyRef(copy);
  Frames(2);
  EXPECT_FALSE(copyRef);  // destroyed at the end of its first frame
  EXPECT_EQ(AdManager::Instance.get(), &first);
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 5);
  EXPECT_EQ(Ads::Events().SubscriptionCount(), 28u);
  EXPECT_EQ(Log::Count("ads: initialised with application key"), 1);
}

TEST_F(AdManagerTest, StartStepsRunInOrderAndTheKeyIsMaskedEverywhere) {
  Create();
  // Keeps just the lines with the ads prefix, so that messages from other systems cannot shift the
  // positions checked below.
  std::vector<std::string> lines;
  for (const auto& l : Log::Captured())
    if (l.text.starts_with("ads:")) lines.push_back(l.text);
  // An ASSERT, because the next checks index into the vector and a short one must end the test
  // here.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find("integration check requested"), std::string::npos);
  EXPECT_NE(lines[1].find("initialised with application key ******b5; client-side reward callbacks on"),
            std::string::npos);
  // Searches the whole log, not only the ads lines, for the unmasked key.
  for (const auto& l : Log::Captured()) EXPECT_EQ(l.text.find(deployment.adAppKey), std::string::npos) << l.text;
  // The first interstitial was asked for at once.
  Run(0.3);
  // The 0.3 s just run outlasts the fixture's load delay of 0.2 s, so the load begun at the start
  // has finished without a call to Show_I.
  EXPECT_TRUE(Ads::IsInterstitialReady());
  EXPECT_TRUE(Log::Contains("InterstitialAdReadyEvent"));
}

TEST_F(AdManagerTest, AMalformedKeyFromTheDeploymentMeansNoAdsAndAClearLine) {
  // The hyphens and the letters past f break the required form. It is published before Create
  // because the SDK is initialised there.
  deployment.adAppKey = "flycar-house-7c1e93";
  Deployment::SetCurrent(deployment);
  AdManager& ads = Create();
  EXPECT_FALSE(Ads::IsInitialised());
  EXPECT_TRUE(Log::Contains("is not eight lowercase hexadecimal characters"));
  // A refused key must stay out of the log too, even in the line that explains the refusal.
  EXPECT_FALSE(Log::Contains("flycar-house-7c1e93"));
  ads.Show_I();
  ads.ShowBannerAds();
  Run(0.5);
  EXPECT_FALSE(Ads::IsInterstitialShowing());
  EXPECT_FALSE(Ads::IsBannerShowing());
  // Without an initialised SDK the load still ends in a failure event, and the manager's handler
  // writes it down.
  EXPECT_TRUE(Log::Contains("InterstitialAdLoadFailedEvent code: 508"));
}

TEST_F(AdManagerTest, ShowILoadsWhenNoneIsReadyAndShowsTheNextTime) {
  // Far longer than the fixture's 0.2 s, so the load begun at the start is certain to be
  // unfinished at the first Show_I.
  deployment.adLoadDelay = 5.0;
  Deployment::SetCurrent(deployment);
  AdManager& ads = Create();
  ads.Show_I();  // the start's load is still running: nothing shows
  Frames(1);
  EXPECT_FALSE(Ads::IsInterstitialShowing());
  Run(5.0);
  ASSERT_TRUE(Ads::IsInterstitialReady());
  ads.Show_I();
  EXPECT_TRUE(Ads::IsInterstitialShowing());
}

TEST_F(AdManagerTest, ShowRWithNoVideoAvailableShowsNothingAndKeepsTheFlags) {
  // With a fill of 0 no video becomes available, so Show_R has to give up before it asks the SDK
  // to show one.
  deployment.adFill = 0.0;
  Deployment::SetCurrent(deployment);
  AdManager& ads = Create();
  Run(0.3);
  // Raised beforehand so that the check can tell a flag left alone from one cleared on the way
  // out; TimeOut starts false and covers the opposite mistake.
  AdManager::FuelOver = true;
  ads.Show_R();
  Frames(1);
  EXPECT_FALSE(Ads::IsRewardedVideoShowing());
  EXPECT_FALSE(Log::Contains("RewardedVideoAdShowFailedEvent"));  // no show request at all
  EXPECT_TRUE(AdManager::FuelOver);
  EXPECT_FALSE(AdManager::TimeOut);
}

TEST_F(AdManagerTest, EveryHandlerWritesItsLineAndOnlyTheNamedOnesActOnTheGame) {
  Create();
  Log::ClearCapture();
  AdEvents& e = Ads::Events();
  const std::string rule(39, '-');
  const AdError error{509, "no fill"};
  AdPlacement placement;
  placement.rewardName = "Coins";
  placement.rewardAmount = 3;
  struct Case {
    std::function<void()> raise;
    std::string line;
  };
  // Each entry raises one event by hand, with no ad on screen, and gives the exact text expected.
  // Only the banner lines start with the 39 dashes. The availability event appears twice because
  // its bool is written as False or True.
  const std::vector<Case> cases = {
      {[&] { e.BannerAdLoadedEvent.Raise(); }, rule + "BannerAdLoadedEvent"},
      {[&] { e.BannerAdLoadFailedEvent.Raise(error); }, rule + "BannerAdLoadFailedEvent code: 509, description: no fill"},
      {[&] { e.BannerAdClickedEvent.Raise(); }, rule + "BannerAdClickedEvent"},
      {[&] { e.BannerAdScreenPresentedEvent.Raise(); }, rule + "BannerAdScreenPresentedEvent"},
      {[&] { e.BannerAdScreenDismissedEvent.Raise(); }, rule + "BannerAdScreenDismissedEvent"},
      {[&] { e.BannerAdLeftApplicationEvent.Raise(); }, rule + "BannerAdLeftApplicationEvent"},
      {[&] { e.InterstitialAdReadyEvent.Raise(); }, "InterstitialAdReadyEvent"},
      {[&] { e.InterstitialAdLoadFailedEvent.Raise(error); }, "InterstitialAdLoadFailedEvent code: 509, description: no fill"},
      {[&] { e.InterstitialAdShowFailedEvent.Raise(error); }, "InterstitialAdShowFailedEvent code: 509, description: no fill"},
      {[&] { e.InterstitialAdClickedEvent.Raise(); }, "InterstitialAdClickedEvent"},
      {[&] { e.InterstitialAdOpenedEvent.Raise(); }, "InterstitialAdOpenedEvent"},
      {[&] { e.InterstitialAdReadyDemandOnlyEvent.Raise("m1"); }, "InterstitialAdReadyDemandOnlyEvent instanceId: m1"},
      {[&] { e.InterstitialAdLoadFailedDemandOnlyEvent.Raise("m1", error); },
       "InterstitialAdLoadFailedDemandOnlyEvent instanceId: m1, code: 509, description: no fill"},
      {[&] { e.InterstitialAdShowFailedDemandOnlyEvent.Raise("m1", error); },
       "InterstitialAdShowFailedDemandOnlyEvent instanceId: m1, code: 509, description: no fill"},
      {[&] { e.InterstitialAdClickedDemandOnlyEvent.Raise("m1"); }, "InterstitialAdClickedDemandOnlyEvent instanceId: m1"},
      {[&] { e.InterstitialAdOpenedDemandOnlyEvent.Raise("m1"); }, "InterstitialAdOpenedDemandOnlyEvent instanceId: m1"},
      {[&] { e.InterstitialAdClosedDemandOnlyEvent.Raise("m1"); }, "InterstitialAdClosedDemandOnlyEvent instanceId: m1"},
      {[&] { e.InterstitialAdRewardedEvent.Raise(); }, "InterstitialAdRewardedEvent"},
      {[&] { e.RewardedVideoAdOpenedEvent.Raise(); }, "RewardedVideoAdOpenedEvent"},
      {[&] { e.RewardedVideoAvailabilityChangedEvent.Raise(false); }, "RewardedVideoAvailabilityChangedEvent value = False"},
      {[&] { e.RewardedVideoAvailabilityChangedEvent.Raise(true); }, "RewardedVideoAvailabilityChangedEvent value = True"},
      {[&] { e.RewardedVideoAdEndedEvent.Raise(); }, "RewardedVideoAdEndedEvent"},
      {[&] { e.RewardedVideoAdShowFailedEvent.Raise(error); }, "RewardedVideoAdShowFailedEvent code: 509, description: no fill"},
      {[&] { e.RewardedVideoAdClickedEvent.Raise(placement); }, "RewardedVideoAdClickedEvent name = Coins"},
  };
  for (const Case& c : cases) {
    Log::ClearCapture();
    // 0.7 is neither the paused value 0 nor the running value 1, so a handler that wrongly paused
    // or resumed the game would be caught either way.
    Time::scale = 0.7f;
    Audio::paused = false;
    c.raise();
    const auto lines = Log::Captured();
    // The capture was cleared just before the event, so exactly one line also rules out a handler
    // subscribed twice.
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0].text, c.line);
    // Log-only handlers leave the game as it was.
    EXPECT_EQ(Time::scale, 0.7f) << c.line;
    EXPECT_FALSE(Audio::paused) << c.line;
  }
  // InterstitialAdRewardedEvent was among the cases, so this also shows that it does not grant the
  // reward; RewardedVideoAdRewardedEvent does, as checked at the end.
  EXPECT_FALSE(AdManager::Instance->rewarded);

  // The pause comes with show-succeeded and started, not with opened.
  for (auto* pausing : {&e.InterstitialAdShowSucceededEvent, &e.RewardedVideoAdStartedEvent}) {
    // Set back to running in each round, so the second event must cause the pause itself and
    // cannot inherit it from the first.
    Time::scale = 1.0f;
    Audio::paused = false;
    pausing->Raise();
    EXPECT_EQ(Time::scale, 0.0f);
    EXPECT_TRUE(Audio::paused);
  }
  EXPECT_TRUE(Log::Contains("InterstitialAdShowSucceededEvent"));
  EXPECT_TRUE(Log::Contains("RewardedVideoAdStartedEvent"));
  e.RewardedVideoAdRewardedEvent.Raise(placement);
  EXPECT_TRUE(Log::Contains("RewardedVideoAdRewardedEvent amount = 3 name = Coins"));
  EXPECT_TRUE(AdManager::Instance->rewarded);
}

TEST_F(AdManagerTest, InterstitialCloseRestartsTimeWithoutTouchingTheMasterVolume) {
  AdManager& ads = Create();
  Run(0.3);
  Audio::masterVolume = 0.0f;  // the level's end state silenced it
  // Time already stands still before the ad opens. Ending at 1 therefore shows that closing sets
  // the scale to 1 rather than restoring the earlier value.
  Time::scale = 0.0f;
  ads.Show_I();
  Frames(1);
  EXPECT_TRUE(Audio::paused);
  // These 186 frames pass while Time::scale is 0, so the close button has to be there and work
  // without scaled time moving on.
  Run(3.1);
  Node* close = world->Find("AdClose");
  ASSERT_NE(close, nullptr);
  close->GetComponent<Button>()->Click();
  Frames(1);
  EXPECT_EQ(Time::scale, 1.0f);
  EXPECT_FALSE(Audio::paused);
  EXPECT_EQ(Audio::masterVolume, 0.0f);
  // The next interstitial was asked for at the close.
  Run(0.3);
  EXPECT_TRUE(Ads::IsInterstitialReady());
}

TEST_F(AdManagerTest, RateAndMoreGamesOpenTheStorePagesAndARefusedAddressIsALine) {
  AdManager& ads = Create();
  ads.RateUs();
  ads.MoreGame();
  EXPECT_EQ(Application::OpenedUrls(),
            (std::vector<std::string>{"https://flycar.city/store/apps/details?id=city.flycar.game",
                                      "https://flycar.city/store/apps/developer?id=Flycar+Games"}));
  deployment.developerId = "Flycar Games";  // white space: no address the browser may get
  Deployment::SetCurrent(deployment);
  ads.MoreGame();
  // Still the two addresses from above: the refused one was not opened and left only a log line.
  EXPECT_EQ(Application::OpenedUrls().size(), 2u);
  EXPECT_TRUE(Log::Contains("the developer page address"));
}

TEST_F(AdManagerTest, GlobalsShowTheFlagsTheSdkAndThePromotionFields) {
  AdManager& ads = Create();
  Run(0.3);
  ads.ShowBannerAds();
  Run(0.3);
  // One flag is raised and TimeOut stays false, so a dump that wrote the same value for both would
  // fail.
  AdManager::Crashed = true;
  ads.applinkURL = "https://flycar.city/x";
  nlohmann::json g;
  AdManager::DumpGlobals(g);
  const auto& a = g["GoogleMobileAdsDemoScript"];
  EXPECT_TRUE(a["Crashed"].get<bool>());
  EXPECT_FALSE(a["TimeOut"].get<bool>());
  EXPECT_FALSE(a["rewarded"].get<bool>());
  EXPECT_TRUE(a["bannerShowing"].get<bool>());
  EXPECT_TRUE(a["interstitialReady"].get<bool>());
  EXPECT_TRUE(a["rewardedVideoAvailable"].get<bool>());
  EXPECT_FALSE(a["rewardedVideoShowing"].get<bool>());
  EXPECT_EQ(a["applinkURL"], "https://flycar.city/x");
}

// --- Promotion feed --------------------------------------------------------------------------

// An in-process server with the promotion record and a picture; a fixture menu panel that the
// ad manager fills while the test says the menu is live.
class PromotionFeed : public AdManagerTest {
 protected:
  PromotionFeed() {
    // A real PNG, because the manager has to decode the download before it has a texture to show.
    const EmbeddedFile* png = FindEmbeddedAdFile("banner-coinrush.png");
    picture = std::string(png->bytes);
    // The handler reads record and recordStatus at each request, so a test changes the answer by
    // assigning them between fetches, while no download is running.
    server.routes().Get("/spreadsheets/d/e/promo/pub", [this](const httplib::Request&, httplib::Response& res) {
      if (recordStatus != 200) res.status = recordStatus;
      res.set_content(record, "text/tab-separated-values");
    });
    server.routes().Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) {
      ++pictureRequests;
      res.set_content(picture, "image/png");
    });
    // The routes are added before the server starts, and its origin is read only afterwards, when
    // it has an address to give.
    server.Start();
    deployment.promotionHost = server.origin();
    deployment.promotionSpreadsheetId = "promo";
    Deployment::SetCurrent(deployment);

    Node& panel = world->CreateNode("marketingPanel");
    panel.AddComponent<UiRect>().Stretch();
    Node& image = panel.CreateChild("posterImage");
    image.AddComponent<UiRect>().Stretch();
    posterImage = image.AddComponent<Image>();
    // Hidden at first, so an active panel later can only be the feed's doing.
    panel.SetActive(false);
    marketingPanel = panel;
    // Stands in for the menu. Returning false means there is no live menu, and the manager must
    // then leave the panel alone. The lambda holds `this`, so it is usable only while the fixture
    // lives.
    AdManager::LiveMenu = [this](AdManager::MarketingPanel& out) {
      if (!menuLive || !marketingPanel) return false;
      out.posterImage = posterImage.get();
      out.marketingPanel = marketingPanel.get();
      return true;
    };
  }

  // Runs the feed once and waits for both downloads.
  void Fetch(AdManager& ads) {
    ads.StartRoutine("getAllData", ads.getAllData());
    // Both names are watched because the picture has a routine of its own after the record's. The
    // sleep gives the downloads real time between frames, and the limit of 500 rounds, about one
    // second of sleeping, turns a stuck download into failed checks instead of a hang.
    for (int i = 0; i < 500 && (ads.IsRoutineRunning("getAllData") || ads.IsRoutineRunning("getTexture")); ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string Pic() const { return server.url("/pic.png"); }

  TestServer server;
  std::string record;
  int recordStatus = 200;
  std::string picture;
  // Atomic because the server's handler counts up while the test thread resets and reads it.
  std::atomic<int> pictureRequests{0};
  bool menuLive = true;
  Ref<Node> marketingPanel;
  Ref<Image> posterImage;
};

TEST_F(PromotionFeed, TheRecordSplitsAtCommasAndOpensThePanelUnlessItNamesThisGame) {
  struct Case {
    std::string name, record, picture, app, appName;
    bool fetched, panel;
  };
  const std::string own = Deployment::Current().applink();
  std::string upper = own;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // With three or more pieces the picture is fetched, and a fourth is ignored; with two, the
  // fields are filled but nothing is downloaded. White space goes from the ends of a piece only,
  // so the tab in "Sky\tApp" stays. The panel stays shut only when the second piece equals this
  // game's link exactly: the upper-case copy still opens it, and so does an empty one.
  const Case cases[] = {
      {"spaces and a line break", " " + Pic() + " ,  https://a.example/app ,\tSky App \r\n", Pic(),
       "https://a.example/app", "Sky App", true, true},
      {"four pieces", Pic() + ",https://a.example/app,Sky App,extra", Pic(), "https://a.example/app", "Sky App", true, true},
      {"empty second piece", Pic() + ",,Sky App", Pic(), "", "Sky App", true, true},
      {"two pieces", Pic() + ",https://a.example/app", Pic(), "https://a.example/app", "", false, false},
      {"this game in other letter case", Pic() + "," + upper + ",Flycar", Pic(), upper, "Flycar", true, true},
      {"this game", Pic() + "," + own + ",Flycar", Pic(), own, "Flycar", true, false},
      {"a tab inside a piece", Pic() + ",https://a.example/app,Sky\tApp", Pic(), "https://a.example/app", "Sky\tApp",
       true, true},
  };
  AdManager& ads = Create();
  for (const Case& c : cases) {
    // Everything a fetch can change is cleared, so a case that should fetch or open nothing cannot
    // pass or fail on what the previous case left.
    ads.texturelinkURL = ads.applinkURL = ads.marketingAppName = "";
    ads.marketingTexture = nullptr;
    marketingPanel->SetActive(false);
    posterImage->SetTexture(nullptr);
    pictureRequests = 0;
    record = c.record;
    Fetch(ads);
    // MainString keeps the document as received, with the spaces and line break that the split
    // fields lose.
    EXPECT_EQ(ads.MainString, c.record) << c.name;
    EXPECT_EQ(ads.texturelinkURL, c.picture) << c.name;
    EXPECT_EQ(ads.applinkURL, c.app) << c.name;
    EXPECT_EQ(ads.marketingAppName, c.appName) << c.name;
    EXPECT_EQ(pictureRequests.load(), c.fetched ? 1 : 0) << c.name;
    EXPECT_EQ(static_cast<bool>(ads.marketingTexture), c.fetched) << c.name;
    EXPECT_EQ(marketingPanel->ActiveSelf(), c.panel) << c.name;
    // The poster must hold the very texture that was downloaded. For this game's own record the
    // texture is fetched but the poster stays empty.
    EXPECT_EQ(posterImage->texture != nullptr && posterImage->texture == ads.marketingTexture, c.panel) << c.name;
  }
}

TEST_F(PromotionFeed, FailuresAreLinesAndLeaveTheFieldsAndThePanelAlone) {
  AdManager& ads = Create();
  record = Pic() + ",https://a.example/app,Sky App";
  Fetch(ads);
  ASSERT_TRUE(marketingPanel->ActiveSelf());
  // Closed by hand after the one good fetch, so that each later check would notice a failure path
  // opening it again.
  marketingPanel->SetActive(false);

  // The record cannot be fetched: two lines, the fields keep their values.
  recordStatus = 404;
  Log::ClearCapture();
  Fetch(ads);
  EXPECT_TRUE(Log::Contains("Error : "));
  EXPECT_TRUE(Log::Contains("Not Connected"));
  EXPECT_EQ(ads.applinkURL, "https://a.example/app");
  EXPECT_FALSE(marketingPanel->ActiveSelf());

  // The picture cannot be fetched: a warning, the old texture stays, no panel.
  recordStatus = 200;
  // Kept to compare identity: the same pointer means no new texture was stored.
  const auto before = ads.marketingTexture;
  // This record itself arrives and is valid; only its picture has no route on the server, so the
  // failure falls in the second download.
  record = server.url("/missing.png") + ",https://b.example/app,Other";
  Log::ClearCapture();
  Fetch(ads);
  EXPECT_TRUE(Log::Contains("error:"));
  EXPECT_EQ(ads.marketingTexture, before);
  EXPECT_FALSE(marketingPanel->ActiveSelf());

  // The menu left before the picture arrived: the picture is kept, the panel is not touched.
  menuLive = false;
  record = Pic() + ",https://c.example/app,Third";
  Fetch(ads);
  // The picture has the same bytes as the first, yet it is a new texture object, which shows that
  // the download was stored although no menu was live.
  EXPECT_NE(ads.marketingTexture, before);
  EXPECT_FALSE(marketingPanel->ActiveSelf());

  // An empty document changes nothing but the text.
  menuLive = true;
  record = "";
  Fetch(ads);
  EXPECT_EQ(ads.MainString, "");
  // Still the address from the third record: the empty text replaced MainString but did not blank
  // the fields.
  EXPECT_EQ(ads.applinkURL, "https://c.example/app");
  EXPECT_FALSE(marketingPanel->ActiveSelf());
}

}  // namespace
}  // namespace flycar::test
