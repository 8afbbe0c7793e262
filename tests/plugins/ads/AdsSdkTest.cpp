/*
 * Drives the ad SDK in a headless world and checks what the game would notice: delivered
 * notifications, overlay nodes, state queries, opened addresses and captured log lines. A test
 * adjusts `config`, calls Start to configure, subscribe and initialise in that order, then
 * requests ads and advances frames, since results are delivered in later frames. The SDK's delays
 * and pauses count simulated frames at 60 to the second, while reading inventories and pictures
 * takes real time on the ad worker or over HTTP. Run therefore serves for pure delays and
 * FramesUntil for anything that waits on that work. The later tests give the SDK hostile or broken
 * inventories and check the logged reason as well as the failure code.
 */
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Presentation.h"
#include "engine/Time.h"
#include "engine/services/TestServer.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "plugins/ads/AdInventory.h"
#include "plugins/ads/AdOverlayView.h"
#include "plugins/ads/AdWorker.h"
#include "plugins/ads/Ads.h"
#include "plugins/ads/EmbeddedAdContent.h"
#include "support/TestWorld.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace flycar::test {
namespace {

// Meets the rule the first test checks: eight characters, all lowercase hexadecimal. Logs may show
// only its last two characters, so that test looks for six stars and 3d.
constexpr const char* kKey = "0a1b2c3d";

// A headless world with the interface systems and an SDK that loads in 0.2 s; every
// notification is written to `seen` in delivery order.
class AdsSdk : public WorldTest {
 protected:
  // The canvas gets the design size first, so overlay rectangles can be computed from the design
  // constants. The load delay of 0.2 s is 12 frames and the close delay of 1.0 s is 60, which is
  // why tests run 0.3 s (18 frames) and 1.1 s (66 frames) to get past them.
  AdsSdk() {
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    InstallPresentationSystems(*world, true, false);
    config.loadDelay = 0.2;
    config.interstitialCloseDelay = 1.0;
  }

  // Kept out of the constructor so that a test can change `config` first. The handlers are
  // attached before Init because rewarded video starts loading without a request, and its first
  // notification must not be missed.
  void Start() {
    Ads::Configure(config);
    AdEvents& e = Ads::Events();
    // Makes a handler that accepts whatever arguments the event carries and ignores them. The text
    // is captured by value because it is used long after this call has returned.
    auto note = [this](std::string what) { return [this, what](auto&&...) { seen.push_back(what); }; };
    e.BannerAdLoadedEvent += note("BannerLoaded");
    e.BannerAdLoadFailedEvent += [this](AdError err) { seen.push_back("BannerLoadFailed " + std::to_string(err.code)); };
    e.BannerAdClickedEvent += note("BannerClicked");
    e.BannerAdLeftApplicationEvent += note("BannerLeftApplication");
    e.InterstitialAdReadyEvent += note("InterstitialReady");
    e.InterstitialAdLoadFailedEvent +=
        [this](AdError err) { seen.push_back("InterstitialLoadFailed " + std::to_string(err.code)); };
    e.InterstitialAdShowSucceededEvent += note("InterstitialShowSucceeded");
    e.InterstitialAdShowFailedEvent +=
        [this](AdError err) { seen.push_back("InterstitialShowFailed " + std::to_string(err.code)); };
    e.InterstitialAdClickedEvent += note("InterstitialClicked");
    e.InterstitialAdOpenedEvent += note("InterstitialOpened");
    e.InterstitialAdClosedEvent += note("InterstitialClosed");
    // Demand-only events put the instance id into the recorded text, so a test can tell one
    // instance's notification from another's.
    e.InterstitialAdReadyDemandOnlyEvent += [this](std::string id) { seen.push_back("DemandOnlyReady " + id); };
    e.InterstitialAdOpenedDemandOnlyEvent += [this](std::string id) { seen.push_back("DemandOnlyOpened " + id); };
    e.InterstitialAdClosedDemandOnlyEvent += [this](std::string id) { seen.push_back("DemandOnlyClosed " + id); };
    e.InterstitialAdShowFailedDemandOnlyEvent +=
        [this](std::string id, AdError err) { seen.push_back("DemandOnlyShowFailed " + id + " " + std::to_string(err.code)); };
    e.RewardedVideoAdOpenedEvent += note("RewardedOpened");
    e.RewardedVideoAdClosedEvent += note("RewardedClosed");
    e.RewardedVideoAvailabilityChangedEvent +=
        [this](bool available) { seen.push_back(available ? "Available True" : "Available False"); };
    e.RewardedVideoAdStartedEvent += note("RewardedStarted");
    e.RewardedVideoAdEndedEvent += note("RewardedEnded");
    // The reward's name and amount become part of the entry: the built-in video's reward is
    // recorded as "Rewarded Continue 1".
    e.RewardedVideoAdRewardedEvent += [this](AdPlacement p) {
      seen.push_back("Rewarded " + p.rewardName + " " + std::to_string(p.rewardAmount));
    };
    e.RewardedVideoAdShowFailedEvent +=
        [this](AdError err) { seen.push_back("RewardedShowFailed " + std::to_string(err.code)); };
    e.RewardedVideoAdClickedEvent += [this](AdPlacement p) { seen.push_back("RewardedClicked " + p.rewardName); };
    // A failed ASSERT leaves only this function; the test that called Start carries on.
    ASSERT_TRUE(Ads::Init(kKey));
  }

  // Real seconds of frames (the SDK runs on unscaled time).
  void Run(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }

  // Frames, a millisecond apart, until the condition holds (at most 5 s): for work of the ad
  // worker and of the HTTP client, which take real time.
  template <class Condition>
  void FramesUntil(Condition done) {
    // Gives up silently, so callers check the condition again afterwards. Each pass also moves the
    // SDK's clock by a frame: 5000 passes would be about 83 s of simulated time, which counts
    // towards load delays and retry pauses.
    for (int i = 0; i < 5000 && !done(); ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  bool Saw(const std::string& what) const { return std::find(seen.begin(), seen.end(), what) != seen.end(); }
  // Returns seen.size() for an entry that never arrived. A "less than" between two indices
  // therefore also holds when only the right-hand entry is missing, which is why some tests
  // compare that index with seen.size() as well.
  std::size_t IndexOf(const std::string& what) const {
    return static_cast<std::size_t>(std::find(seen.begin(), seen.end(), what) - seen.begin());
  }

  Node* Overlay(const char* name) const { return world->Find(name); }
  // Presses the button directly, without a pointer or a hit test, so it works wherever the node
  // lies on the screen. The assertions leave only this helper, not the calling test.
  void ClickNode(const char* name) {
    Node* n = world->Find(name);
    ASSERT_NE(n, nullptr) << name;
    ASSERT_TRUE(n->GetComponent<Button>()->Click()) << name;
  }

  AdsConfig config;
  std::vector<std::string> seen;
};

TEST_F(AdsSdk, TheApplicationKeyMustBeEightLowercaseHexDigitsAndNeverShowsInTheClear) {
  struct Case {
    const char* key;
    bool accepted;
  };
  // Besides the good key, the cases cover upper case, one character too few, one too many, a
  // letter beyond f and the empty key.
  for (const Case& c : {Case{"0a1b2c3d", true}, Case{"0A1B2C3D", false}, Case{"0a1b2c3", false},
                        Case{"0a1b2c3d4", false}, Case{"0a1b2c3g", false}, Case{"", false}}) {
    EXPECT_EQ(Ads::IsWellFormedKey(c.key), c.accepted) << c.key;
  }
  Ads::ValidateIntegration();
  EXPECT_FALSE(Ads::Init("my-secret-ad-key"));
  EXPECT_FALSE(Ads::IsInitialised());
  EXPECT_TRUE(Log::Contains("not eight lowercase hexadecimal characters"));
  // The refused key has 16 characters, so 14 stars and its last two letters remain.
  EXPECT_TRUE(Log::Contains("application key **************ey: malformed"));
  // No ads after a refused key: a load fails with "not initialised", in a later frame.
  Ads::Events().InterstitialAdLoadFailedEvent += [this](AdError e) { seen.push_back(std::to_string(e.code)); };
  // A load without an initialised SDK still answers, and by the same route as other results:
  // nothing inside the call, code 508 one frame later.
  Ads::LoadInterstitial();
  EXPECT_TRUE(seen.empty());
  Frames(1);
  EXPECT_EQ(seen, std::vector<std::string>{"508"});

  // A refused key does not block a later Init with a good one.
  ASSERT_TRUE(Ads::Init(kKey));
  EXPECT_TRUE(Log::Contains("application key ******3d: present and well formed"));
  // The inventory is read on the ad worker; the report follows in a later frame.
  EXPECT_FALSE(Log::Contains("creatives found"));
  FramesUntil([] { return Log::Contains("creatives found"); });
  EXPECT_TRUE(Log::Contains("ad source the built-in creatives: reachable; creatives found: 2 banners"));
  // Goes through the whole capture, so it covers the refused key as well as the accepted one, in
  // messages of any part of the program.
  for (const auto& line : Log::Captured()) {
    EXPECT_EQ(line.text.find("my-secret-ad-key"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
  }
}

TEST_F(AdsSdk, NotificationsArriveOnTheMainThreadInALaterFrameNeverInsideTheCall) {
  Start();
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> threads;
  // A second subscriber beside the fixture's own, recording the thread it is called on.
  Ads::Events().InterstitialAdReadyEvent += [&] { threads.push_back(std::this_thread::get_id()); };
  Ads::LoadInterstitial();
  Run(0.3);
  ASSERT_TRUE(Ads::IsInterstitialReady());
  // Comparing the whole list also proves that the event came exactly once.
  ASSERT_EQ(threads, std::vector<std::thread::id>{mainThread});

  seen.clear();
  // The state changes at once while the news of it waits: the ad counts as showing before the
  // opened and succeeded notifications are delivered, in that order, with the next frame.
  Ads::ShowInterstitial();
  EXPECT_TRUE(seen.empty());  // the show returned before anything was delivered
  EXPECT_TRUE(Ads::IsInterstitialShowing());
  Frames(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"InterstitialOpened", "InterstitialShowSucceeded"}));
}

TEST_F(AdsSdk, InterstitialLoadsShowsBlocksTheGameAndClosesAfterItsDelay) {
  // A game button under the ad.
  Node& game = world->CreateNode("GameButton");
  // Covers the whole canvas, so any pointer press the ad let through would land on this button.
  game.AddComponent<UiRect>().Stretch();
  game.AddComponent<Panel>();
  auto& gameButton = game.AddComponent<Button>();
  Start();

  // Code 524 is the answer to a show with nothing loaded; the request is not remembered for when a
  // load finishes.
  Ads::ShowInterstitial();  // none ready yet
  Frames(1);
  EXPECT_TRUE(Saw("InterstitialShowFailed 524"));
  Ads::LoadInterstitial();
  // 6 frames, half of the 12 the load delay takes; the 12 after them bring it to 18.
  Run(0.1);
  EXPECT_FALSE(Ads::IsInterstitialReady());  // loading takes its delay
  Run(0.2);
  EXPECT_TRUE(Ads::IsInterstitialReady());
  EXPECT_TRUE(Saw("InterstitialReady"));

  Ads::ShowInterstitial();
  Frames(1);
  Node* ad = Overlay("AdInterstitial");
  ASSERT_NE(ad, nullptr);
  // The full-screen ad takes the pointer everywhere, whatever was built after it.
  Node& later = world->CreateNode("LaterGameButton");
  // Created after the ad and just as large, so the hit test below would find this node if creation
  // order decided what lies on top.
  later.AddComponent<UiRect>().Stretch();
  later.AddComponent<Panel>();
  const glm::vec2 middle{Ui::kDesignWidth / 2, Ui::kDesignHeight / 2};
  Node* hit = Ui::HitTest(middle);
  ASSERT_NE(hit, nullptr);
  // The topmost node may be the ad's root or one of its direct children, such as the creative.
  EXPECT_TRUE(hit == ad || hit->parent() == ad) << hit->name();
  EXPECT_EQ(gameButton.clickCount(), 0);

  // The close button appears after its delay, on real time even while the game is stopped.
  Time::scale = 0.0f;
  EXPECT_EQ(Overlay("AdClose"), nullptr);
  Run(1.1);
  ASSERT_NE(Overlay("AdClose"), nullptr);
  // The click closes the ad, but its notification follows the common rule and is seen only after
  // the next frame.
  ClickNode("AdClose");
  EXPECT_FALSE(Saw("InterstitialClosed"));
  Frames(1);
  EXPECT_TRUE(Saw("InterstitialClosed"));
  EXPECT_EQ(Overlay("AdInterstitial"), nullptr);
  EXPECT_FALSE(Ads::IsInterstitialReady());  // used up: the game asks for the next one
}

// Runs the three ways an interstitial can fail, each in a new world. Index 1 of failLoads and
// failShows concerns interstitials; the rewarded video test further down uses index 2.
TEST_F(AdsSdk, LoadFailuresNoFillAndShowFailuresOnlyNotify) {
  struct Case {
    const char* name;
    void (*setup)(AdsConfig&);
    const char* expected;
  };
  const Case cases[] = {
      {"load failure", [](AdsConfig& c) { c.failLoads[1] = true; }, "InterstitialLoadFailed 510"},
      {"no fill", [](AdsConfig& c) { c.fill = 0.0; }, "InterstitialLoadFailed 509"},
      {"show failure", [](AdsConfig& c) { c.failShows[1] = true; }, "InterstitialShowFailed 520"},
  };
  for (const Case& c : cases) {
    // The old world is destroyed before the new one is built, so the two never exist together.
    world.reset();
    world = std::make_unique<World>();
    InstallPresentationSystems(*world, true, false);
    seen.clear();
    // Starts from the defaults so that one case's failure setting does not reach the next. This
    // also drops the constructor's values, so the load delay has to be set again.
    config = AdsConfig{};
    config.loadDelay = 0.2;
    c.setup(config);
    Start();
    Ads::LoadInterstitial();
    Run(0.3);
    // Where the load failed there is nothing to show, so this call can add a failure of its own;
    // the check below looks only for the code the case expects.
    Ads::ShowInterstitial();
    Frames(1);
    EXPECT_TRUE(Saw(c.expected)) << c.name;
    EXPECT_EQ(Overlay("AdInterstitial"), nullptr) << c.name;
    EXPECT_FALSE(Saw("InterstitialShowSucceeded")) << c.name;
  }
}

TEST_F(AdsSdk, RewardedVideoLoadsByItselfAndRewardsOnlyWhenPlayedToTheEnd) {
  Start();
  EXPECT_FALSE(Ads::IsRewardedVideoAvailable());
  Run(0.3);
  ASSERT_TRUE(Ads::IsRewardedVideoAvailable());
  EXPECT_EQ(seen, std::vector<std::string>{"Available True"});

  // Closed early: closed without a reward, and the next video loads by itself.
  seen.clear();
  Ads::ShowRewardedVideo();
  Frames(1);
  // The exact order matters: the video in use stops being available before playback is reported as
  // started.
  EXPECT_EQ(seen, (std::vector<std::string>{"RewardedOpened", "Available False", "RewardedStarted"}));
  ASSERT_NE(Overlay("AdRewardedVideo"), nullptr);
  // The built-in video is longer than this, so the click ends it early. Unlike an interstitial's,
  // its close button is not tied to the one-second delay checked above.
  Run(3.0);
  ClickNode("AdClose");
  // 18 frames do two jobs: the first delivers the close, and the rest cover the 12-frame delay of
  // the next video's automatic load.
  Run(0.3);
  EXPECT_TRUE(Saw("RewardedClosed"));
  EXPECT_FALSE(Saw("RewardedEnded"));
  EXPECT_FALSE(Saw("Rewarded Continue 1"));
  EXPECT_TRUE(Saw("Available True"));

  // Watched to the end, on real time while the game's time stands still: reward, then close.
  seen.clear();
  Time::scale = 0.0f;
  Ads::ShowRewardedVideo();
  // The overlay exists as soon as the show call returns, so its length can be read before any
  // frame has run.
  const auto* view = Overlay("AdRewardedVideo")->GetComponent<AdOverlayView>();
  const double length = view->length;
  Run(length - 0.5);
  EXPECT_FALSE(Saw("RewardedEnded"));
  // Together with the run before it this reaches 0.1 s past the end, so the end and the reward
  // must fall within this stretch.
  Run(0.6);
  EXPECT_TRUE(Saw("RewardedEnded"));
  EXPECT_TRUE(Saw("Rewarded Continue 1"));
  ClickNode("AdClose");
  Frames(1);
  EXPECT_LT(IndexOf("Rewarded Continue 1"), IndexOf("RewardedClosed"));
}

TEST_F(AdsSdk, AVideoCanReportItsRewardAfterTheClose) {
  config.rewardTiming = RewardTiming::AfterClose;
  Start();
  Run(0.3);
  Ads::ShowRewardedVideo();
  Run(Overlay("AdRewardedVideo")->GetComponent<AdOverlayView>()->length + 0.1);
  // Played to its end, the video still holds its reward back, as this timing asks.
  EXPECT_FALSE(Saw("Rewarded Continue 1"));
  ClickNode("AdClose");
  Frames(1);
  ASSERT_TRUE(Saw("Rewarded Continue 1"));
  // If the close had not been recorded, its index would be seen.size() and this would fail, so the
  // one comparison proves both presence and order.
  EXPECT_GT(IndexOf("Rewarded Continue 1"), IndexOf("RewardedClosed"));
}

TEST_F(AdsSdk, ShowingAVideoWithNoneAvailableOrWithAShowFailureOnlyNotifies) {
  config.failShows[2] = true;
  Start();
  // Called before the automatic load has had a single frame, so no video is available yet.
  Ads::ShowRewardedVideo();
  Frames(1);
  EXPECT_TRUE(Saw("RewardedShowFailed 524"));
  Run(0.3);
  ASSERT_TRUE(Ads::IsRewardedVideoAvailable());
  Ads::ShowRewardedVideo();
  Frames(1);
  EXPECT_TRUE(Saw("RewardedShowFailed 520"));
  // A show that fails with 520 although a video was available leaves no overlay behind and starts
  // no playback.
  EXPECT_EQ(Overlay("AdRewardedVideo"), nullptr);
  EXPECT_FALSE(Saw("RewardedStarted"));
}

TEST_F(AdsSdk, BannerShowsAtTheBottomHidesAndCreativeTapsOpenTheirAddress) {
  Start();
  Ads::LoadBanner(BannerSize::Banner, BannerPosition::Bottom);
  // Asking for display before the load has finished is remembered: the banner appears by itself
  // once loaded.
  Ads::DisplayBanner();
  EXPECT_FALSE(Ads::IsBannerShowing());
  Run(0.3);
  EXPECT_TRUE(Saw("BannerLoaded"));
  ASSERT_TRUE(Ads::IsBannerShowing());
  const Rect r = Overlay("AdBanner")->GetComponent<UiRect>()->ScreenRect();
  // On the 1032-wide canvas x is (1032 - 320) / 2 = 356. A y of 0 is the bottom edge, as y grows
  // upwards here.
  EXPECT_EQ(r, (Rect{(Ui::kDesignWidth - 320.0f) / 2, 0.0f, 320.0f, 50.0f}));

  ClickNode("AdCreative");
  // The address is opened within the click itself; the two notifications about it come a frame
  // later.
  ASSERT_EQ(Application::OpenedUrls().size(), 1u);
  EXPECT_TRUE(Application::OpenedUrls()[0].starts_with("https://flycar.city/games/"));
  Frames(1);
  EXPECT_LT(IndexOf("BannerClicked"), IndexOf("BannerLeftApplication"));
  EXPECT_NE(IndexOf("BannerLeftApplication"), seen.size());

  // Hiding removes the overlay but keeps the loaded banner, so displaying it again needs neither a
  // new load nor a frame.
  Ads::HideBanner();
  EXPECT_FALSE(Ads::IsBannerShowing());
  EXPECT_EQ(Overlay("AdBanner"), nullptr);
  EXPECT_TRUE(Ads::IsBannerLoaded());
  Ads::DisplayBanner();
  EXPECT_TRUE(Ads::IsBannerShowing());
}

TEST_F(AdsSdk, DemandOnlyInterstitialsGoByInstanceId) {
  Start();
  Ads::ShowISDemandOnlyInterstitial("menu");
  Frames(1);
  EXPECT_TRUE(Saw("DemandOnlyShowFailed menu 524"));
  Ads::LoadISDemandOnlyInterstitial("menu");
  Run(0.3);
  EXPECT_TRUE(Saw("DemandOnlyReady menu"));
  EXPECT_TRUE(Ads::IsISDemandOnlyInterstitialReady("menu"));
  // Readiness belongs to one instance: loading "menu" does nothing for "level".
  EXPECT_FALSE(Ads::IsISDemandOnlyInterstitialReady("level"));
  Ads::ShowISDemandOnlyInterstitial("menu");
  // The same one-second close delay applies here, so AdClose exists only after these 66 frames.
  Run(1.1);
  ClickNode("AdClose");
  Frames(1);
  EXPECT_LT(IndexOf("DemandOnlyOpened menu"), IndexOf("DemandOnlyClosed menu"));
  EXPECT_NE(IndexOf("DemandOnlyClosed menu"), seen.size());
}

// A folder in the inventory's form, with one picture taken from the built-in creatives.
void WriteFolder(const std::filesystem::path& dir, const std::string& click) {
  std::filesystem::create_directories(dir);
  const EmbeddedFile* png = FindEmbeddedAdFile("banner-coinrush.png");
  ASSERT_NE(png, nullptr);
  std::ofstream(dir / "pic.png", std::ios::binary) << png->bytes;
  // The banner carries the caller's click address, the interstitial names a picture that is not
  // written, so its load must fail, and the video reuses the good picture.
  std::ofstream(dir / "inventory.json") << R"({"creatives": [
    {"format": "banner", "id": "b", "title": "T", "picture": "pic.png", "click": ")" << click << R"("},
    {"format": "interstitial", "id": "i", "picture": "missing.png", "click": "https://x.example"},
    {"format": "rewarded", "id": "v", "picture": "pic.png", "click": "https://x.example", "seconds": 2}]})";
}

TEST_F(AdsSdk, CreativesComeFromAnAdServerAndARefusedAddressOpensNothing) {
  TestServer server;
  TempDir folder;
  WriteFolder(folder.path() / "ads", "javascript:alert(1)");
  server.routes().set_mount_point("/files", folder.path().string());
  server.Start();
  config.source = server.url("/files/ads");
  Start();
  Ads::LoadBanner(BannerSize::Banner, BannerPosition::Bottom);
  Ads::DisplayBanner();
  Ads::LoadInterstitial();
  // Waits for all three loads: the banner, the video and a third entry, the interstitial's
  // failure. 300 passes are 5 s on the SDK's clock.
  for (int i = 0; i < 300 && !(Saw("BannerLoaded") && Saw("Available True") && seen.size() >= 3); ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(Saw("BannerLoaded"));
  EXPECT_TRUE(Saw("Available True"));
  EXPECT_TRUE(Saw("InterstitialLoadFailed 510"));  // its picture is not on the server
  ASSERT_TRUE(Ads::IsBannerShowing());
  ClickNode("AdCreative");
  Frames(1);
  // A javascript address is not opened, yet the tap still counts: the click is reported and
  // leaving the application is not.
  EXPECT_TRUE(Application::OpenedUrls().empty());
  EXPECT_TRUE(Saw("BannerClicked"));
  EXPECT_FALSE(Saw("BannerLeftApplication"));
  EXPECT_TRUE(Log::Contains("the address of b was refused"));
}

TEST_F(AdsSdk, AnUnreachableSourceFailsEveryLoadWithItsReason) {
  config.source = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ads";
  Ads::ValidateIntegration();
  Start();
  Ads::LoadInterstitial();
  for (int i = 0; i < 300 && !Saw("InterstitialLoadFailed 510"); ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The code is the same 510 as for a missing picture; only the log tells the causes apart.
  EXPECT_TRUE(Saw("InterstitialLoadFailed 510"));
  EXPECT_TRUE(Log::Contains("integration check: ad source the ad server"));
  EXPECT_TRUE(Log::Contains("not reachable"));
}

TEST(AdInventory, EntriesThatBreakTheRulesAreSkippedWithAReason) {
  AdInventory inventory;
  std::string error;
  std::vector<std::string> warnings;
  // Nine entries, of which two survive and seven give one warning each. A picture must be a plain
  // file name without a leading dot or a folder, or a web address as in the last good entry;
  // lengths of 0 and 600 s are refused while 5 passes. The bare 7 costs only itself, not the whole
  // document.
  ASSERT_TRUE(AdInventory::Parse(R"({"creatives": [
      {"format": "banner", "id": "ok", "picture": "a.png", "click": "https://a"},
      {"format": "popup", "id": "kind", "picture": "a.png"},
      {"format": "banner", "id": "up", "picture": "../secret.png"},
      {"format": "banner", "id": "hidden", "picture": ".a.png"},
      {"format": "banner", "id": "path", "picture": "sub/a.png"},
      {"format": "rewarded", "id": "short", "picture": "a.png", "seconds": 0},
      {"format": "rewarded", "id": "long", "picture": "a.png", "seconds": 600},
      {"format": "rewarded", "id": "video", "picture": "https://cdn.example/v.png", "seconds": 5,
       "reward": {"name": "Coins", "amount": 25}},
      7]})",
                                 inventory, error, warnings));
  ASSERT_EQ(inventory.creatives.size(), 2u);
  EXPECT_EQ(inventory.creatives[0].id, "ok");
  EXPECT_EQ(inventory.creatives[1].reward.rewardName, "Coins");
  EXPECT_EQ(inventory.creatives[1].reward.rewardAmount, 25);
  EXPECT_EQ(warnings.size(), 7u);
  // Here the document as a whole is unusable, so Parse fails instead of skipping entries: empty
  // text, an array at the top, creatives that are no list, and text that is not JSON.
  for (const char* bad : {"", "[]", "{\"creatives\": 3}", "not json"})
    EXPECT_FALSE(AdInventory::Parse(bad, inventory, error, warnings)) << bad;

  // The built-in inventory is well formed and names only pictures the game carries.
  const EmbeddedFile* builtIn = FindEmbeddedAdFile("inventory.json");
  ASSERT_NE(builtIn, nullptr);
  // Emptied so that whatever is in it afterwards comes from the built-in inventory alone.
  warnings.clear();
  ASSERT_TRUE(AdInventory::Parse(builtIn->bytes, inventory, error, warnings)) << error;
  EXPECT_TRUE(warnings.empty());
  for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) EXPECT_GT(inventory.Count(f), 0u);
  for (const auto& c : inventory.creatives) {
    EXPECT_NE(FindEmbeddedAdFile(c.picture), nullptr) << c.picture;
    EXPECT_TRUE(Application::IsOpenableUrl(c.click)) << c.click;
  }
}

// A side × side JPEG drawn on a canvas: a gradient, so every scaled pixel differs.
std::string Jpeg(int side) {
  RgbaCanvas canvas(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      canvas.Set(x, y, glm::vec4(static_cast<float>(x) / side, static_cast<float>(y) / side, 0.5f, 1.0f));
  const auto texture = std::move(canvas).ToTexture("jpeg", false);
  std::string jpeg;
  // The encoder hands over the file in pieces, and the callback appends each with its explicit
  // size, so zero bytes inside the data are kept. The 4 is the number of channels and 90 the
  // quality.
  stbi_write_jpg_to_func(
      [](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
      &jpeg, side, side, 4, texture->pixels().data(), 90);
  return jpeg;
}

TEST_F(AdsSdk, ALargeCreativeIsKeptAtTheSizeItIsShownAt) {
  TempDir folder;
  // One 2048 × 2048 file serves both ads, so the two kept sizes below differ only because of the
  // format.
  std::ofstream(folder.path() / "big.jpg", std::ios::binary) << Jpeg(2048);
  std::ofstream(folder.path() / "inventory.json") << R"({"creatives": [
    {"format": "interstitial", "id": "big-i", "picture": "big.jpg", "click": "https://x.example"},
    {"format": "rewarded", "id": "big-v", "picture": "big.jpg", "click": "https://x.example", "seconds": 2}]})";
  config.source = folder.path().string();
  Start();
  Ads::LoadInterstitial();
  FramesUntil([] { return Ads::IsInterstitialReady() && Ads::IsRewardedVideoAvailable(); });
  ASSERT_TRUE(Ads::IsInterstitialReady());
  Ads::ShowInterstitial();
  const auto* shown = world->Find("AdCreative")->GetComponent<Image>()->texture.get();
  ASSERT_NE(shown, nullptr);
  // The smaller scale wins: 952 / 2048 is about 0.46 and 520 / 2048 about 0.25, so the square
  // picture becomes 520 on both sides.
  EXPECT_EQ(shown->width(), 520);  // inside the 952 × 520 box of a 1032 × 600 screen
  EXPECT_EQ(shown->height(), 520);
  // The interstitial has to be gone before the video is shown, because the lookup by the name
  // AdCreative would otherwise have two candidates.
  Run(1.1);
  ClickNode("AdClose");
  Frames(1);
  Ads::ShowRewardedVideo();
  // Looked up again because the raw pointer does not keep the first ad's texture alive.
  shown = world->Find("AdCreative")->GetComponent<Image>()->texture.get();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width(), 1032);  // a video fills the screen
  EXPECT_EQ(shown->height(), 600);
  EXPECT_TRUE(Log::Contains("the picture of big-i is kept at 520 x 520"));
}

TEST_F(AdsSdk, TheInventoryIsParsedOnTheAdWorkerNotInTheCallThatStartsTheSdk) {
  // Hold the worker: until it is let go, nothing it would do can happen.
  std::promise<void> letGo;
  // Occupies the worker with a task that waits on the gate, so whatever is posted later queues
  // behind it. Sharing the future makes the capture copyable.
  auto hold = AdWorker::Shared().Post([gate = letGo.get_future().share()] { gate.wait(); });
  Ads::ValidateIntegration();
  Start();
  Ads::LoadInterstitial();
  Frames(6);  // 0.1 s: within the load's delay, the main thread is free and the inventory unread
  EXPECT_FALSE(Log::Contains("creatives found"));
  EXPECT_FALSE(Ads::IsInterstitialReady());
  letGo.set_value();
  FramesUntil([] { return Ads::IsInterstitialReady(); });
  EXPECT_TRUE(Log::Contains("ad source the built-in creatives: reachable; creatives found"));
  EXPECT_TRUE(Ads::IsInterstitialReady());
}

TEST_F(AdsSdk, AFailedSourceIsReadAgainAfterADoublingPauseNotAtEveryLoad) {
  TempDir folder;
  // Half of the 1 MiB allowed, so it is the nesting and not the size that gets it refused.
  std::ofstream(folder.path() / "inventory.json") << std::string(512u << 10, '[');  // 512 KiB deep
  config.source = folder.path().string();
  // Without a load delay the only waiting left is the pause between reads, which is what the
  // timings below measure.
  config.loadDelay = 0.0;
  Start();
  const auto reads = [] { return Log::Count("ads: reading the inventory of the folder"); };
  FramesUntil([] { return Log::Contains("could not be read"); });
  EXPECT_TRUE(Log::Contains("the inventory nests deeper than 32 levels; it is read again in 60 s"));
  // Loads in the first minute fail at once with the reason; none reads the folder again.
  for (int i = 0; i < 5; ++i) {
    // Cleared on every round, so the comparison proves one failure for each load and nothing else.
    // Five rounds of 10 s stay inside the first 60 s pause.
    seen.clear();
    Ads::LoadInterstitial();
    Run(10.0);
    EXPECT_EQ(seen, std::vector<std::string>{"InterstitialLoadFailed 510"}) << i;
  }
  EXPECT_EQ(reads(), 1);
  EXPECT_TRUE(Log::Contains("the ad source could not be read: the inventory nests deeper than 32 levels; "
                            "it is read again in"));
  // 50 s and 11 s make 61 s, just past the first pause, so the next load triggers the second read
  // and the pause doubles to 120 s.
  Run(11.0);  // a minute after the first read
  Ads::LoadInterstitial();
  FramesUntil([] { return Log::Contains("it is read again in 120 s"); });
  EXPECT_EQ(reads(), 2);
  Run(100.0);  // a load 100 s later is still within the pause
  Ads::LoadInterstitial();
  Run(1.0);
  EXPECT_EQ(reads(), 2);
  // 100 s, 1 s and 20 s make 121 s since the second read, so this load causes the third one and
  // the pause becomes 240 s.
  Run(20.0);
  Ads::LoadInterstitial();
  FramesUntil([] { return Log::Contains("it is read again in 240 s"); });
  EXPECT_EQ(reads(), 3);
}

TEST_F(AdsSdk, AnAdServersHugeInventoryIsCutOffAtItsCapAndNeverParsed) {
  TestServer server;
  TempDir folder;
  std::filesystem::create_directories(folder.path() / "ads");
  std::ofstream(folder.path() / "ads" / "inventory.json") << std::string(8u << 20, '[');
  server.routes().set_mount_point("/files", folder.path().string());
  server.Start();
  config.source = server.url("/files/ads");
  Ads::ValidateIntegration();
  Start();
  FramesUntil([] { return Log::Contains("could not be read"); });
  // The reason names the size and not the nesting, although the text is nothing but brackets: the
  // transfer was stopped before a parser saw it.
  EXPECT_TRUE(Log::Contains("the body is larger than 1048576 bytes; it is read again in 60 s"));
  EXPECT_TRUE(Log::Contains("integration check: ad source the ad server"));
}

TEST_F(AdsSdk, AnAdFolderFileThatIsNoRegularFileOrTooLargeIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& inventory);
    const char* reason;
  };
  // The device would deliver bytes without end, opening a FIFO for reading can block until a
  // writer comes, and the last file is regular but twice the limit.
  const Case cases[] = {
      {"/dev/zero", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); },
       "is a character device, not a regular file"},
      {"FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "is a FIFO, not a regular file"},
      {"2 MiB", [](const std::filesystem::path& f) { std::ofstream(f) << std::string(2u << 20, ' '); },
       "is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    world.reset();
    world = std::make_unique<World>();
    InstallPresentationSystems(*world, true, false);
    // Every case waits for the same "could not be read" text, so a line left from the previous
    // case would end the wait too early.
    Log::ClearCapture();
    // A new folder for each round, as creating a link or a FIFO fails where inventory.json already
    // exists.
    TempDir folder;
    c.make(folder.path() / "inventory.json");
    config = AdsConfig{};
    config.source = folder.path().string();
    Start();
    FramesUntil([] { return Log::Contains("could not be read"); });
    EXPECT_TRUE(Log::Contains("inventory.json " + std::string(c.reason))) << c.name;
  }
  // A picture that is a device is refused the same way; the load fails with the reason.
  TempDir folder;
  // This time the inventory itself is good and only the picture it names is a device, so the
  // source is read and the refusal comes with the load.
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.png");
  std::ofstream(folder.path() / "inventory.json")
      << R"({"creatives": [{"format": "interstitial", "id": "z", "picture": "zero.png", "click": "https://x.example"}]})";
  config.source = folder.path().string();
  seen.clear();
  world.reset();
  world = std::make_unique<World>();
  InstallPresentationSystems(*world, true, false);
  Start();
  Ads::LoadInterstitial();
  FramesUntil([this] { return Saw("InterstitialLoadFailed 510"); });
  EXPECT_TRUE(Saw("InterstitialLoadFailed 510"));
  // The capture still holds the last case's lines, but none of them can match, as zero.png appears
  // only here.
  EXPECT_TRUE(Log::Contains("zero.png is a character device, not a regular file"));
}

}  // namespace
}  // namespace flycar::test
