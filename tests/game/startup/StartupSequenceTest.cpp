#include <map>
#include <set>
#include <optional>

#include "engine/Time.h"
#include "engine/ui/Label.h"
#include "game/designdata/GameURL.h"
#include "support/SceneTest.h"

namespace flycar {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// The real start-up scene with the analytics SDK's readiness check replaced by a double that
// the test answers at a chosen moment, and the sync replaced by a recorder.
class StartupSequence : public test::SceneTest {
 protected:
  StartupSequence() {
    FirebaseInit::checkDependencies = [this](std::function<void(DependencyStatus)> continuation) {
      ++checks;
      checkedAt = Time::now;
      answer = std::move(continuation);
    };
    FirebaseInit::syncDesignData = [this](GameURL&) {
      ++syncs;
      syncedAt = Time::now;
      labelAtSync = Label();
    };
  }

  std::string Label() const {
    auto* init = world->FindComponent<FirebaseInit>();
    return init && init->loadingTxt ? init->loadingTxt->GetText() : "";
  }
  bool PanelShown() const {
    auto* init = world->FindComponent<FirebaseInit>();
    return init && init->noInternetPanel && init->noInternetPanel->ActiveSelf();
  }

  // Runs the scene for `seconds`, answering the SDK check with `status` once `readyAt` has
  // passed, and calling `each` every frame. Notes when the menu replaced the scene.
  void Run(double seconds, std::optional<double> readyAt, DependencyStatus status = DependencyStatus::Available,
           const std::function<void()>& each = {}) {
    ASSERT_TRUE(world->LoadSceneNow("Startup"));
    while (Time::now < seconds) {
      Frames(1);
      if (answer && readyAt && Time::now >= *readyAt) {
        answer(status);
        answer = nullptr;
      }
      if (!splashAt && world->sceneName() == "Splash") splashAt = Time::now;
      if (each) each();
    }
  }

  bool OfferShown() const {
    auto* init = world->FindComponent<FirebaseInit>();
    return init && init->PlayOffline && init->PlayOffline->node().ActiveInHierarchy();
  }

  std::function<void(DependencyStatus)> answer;
  int checks = 0;
  double checkedAt = -1.0;
  int syncs = 0;
  double syncedAt = -1.0;
  std::string labelAtSync;
  std::optional<double> splashAt;
};

TEST_F(StartupSequence, ReachableAtStartStartsAnalyticsInTheFirstFrameAndNeverShowsThePanel) {
  bool everShown = false;
  Run(1.0, std::nullopt, DependencyStatus::Available, [&] { everShown |= PanelShown(); });
  EXPECT_EQ(checks, 1);
  EXPECT_LE(checkedAt, kFrame + 1e-9);
  EXPECT_FALSE(everShown);
  EXPECT_EQ(Log::Count("Internet is Connected !"), 1);
  EXPECT_EQ(Log::Count("Internet is not Connected"), 0);
}

TEST_F(StartupSequence, UnreachableForThreeAndAHalfSecondsChecksEverySecondThenStartsAnalyticsAtFour) {
  Application::SetReachabilityOverride(NetworkReachability::NotReachable);
  std::map<int, bool> panelAt;  // whole second -> shown a tenth of a second after it
  std::map<int, int> failedChecksBy;
  Run(5.0, std::nullopt, DependencyStatus::Available, [&] {
    if (Time::now >= 3.5) Application::SetReachabilityOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
    const double t = Time::now;
    const int second = static_cast<int>(t + 1e-9);
    if (t - second >= 0.1 && t - second < 0.2 && !panelAt.count(second)) {
      panelAt[second] = PanelShown();
      failedChecksBy[second] = Log::Count("Internet is not Connected");
    }
  });
  // Failed checks at 0, 1, 2 and 3 s; the one at 4 s finds the network.
  EXPECT_EQ(failedChecksBy[0], 1);
  EXPECT_EQ(failedChecksBy[1], 2);
  EXPECT_EQ(failedChecksBy[3], 4);
  EXPECT_EQ(Log::Count("Internet is not Connected"), 4);
  EXPECT_EQ(Log::Count("Internet is Connected !"), 1);
  for (int s : {0, 1, 2, 3}) EXPECT_TRUE(panelAt[s]) << s;
  EXPECT_FALSE(panelAt[4]);
  EXPECT_EQ(checks, 1);
  EXPECT_NEAR(checkedAt, 4.0, 3 * kFrame);
}

TEST_F(StartupSequence, WithoutNetworkPlayOfflineShowsAfterFiveSecondsWhileThePanelAndItsRetryGoOn) {
  Application::SetReachabilityOverride(NetworkReachability::NotReachable);
  std::optional<double> offeredAt;
  bool panelAlwaysShown = true;
  Run(7.0, 0.0, DependencyStatus::Available, [&] {
    if (!offeredAt && OfferShown()) offeredAt = Time::now;
    panelAlwaysShown &= PanelShown();
  });
  ASSERT_TRUE(offeredAt);
  EXPECT_GE(*offeredAt, FirebaseInit::kOfferOfflineAfter);
  EXPECT_LE(*offeredAt, FirebaseInit::kOfferOfflineAfter + 3 * kFrame);
  EXPECT_TRUE(panelAlwaysShown);
  EXPECT_EQ(Log::Count("Internet is not Connected"), 7);  // 0..6 s: the retry goes on
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(world->sceneName(), "Startup");
}

// PLAY OFFLINE chosen by Enter, by the pad's A, or by a tap.
enum class OfflineChoice { Enter, PadA, Tap };
class StartupOffline : public StartupSequence, public ::testing::WithParamInterface<OfflineChoice> {};

TEST_P(StartupOffline, ReachesTheMenuWithoutASyncThenALevel) {
  Application::SetReachabilityOverride(NetworkReachability::NotReachable);
  Run(5.5, 0.0);
  ASSERT_TRUE(OfferShown());
  const int failedChecks = Log::Count("Internet is not Connected");
  switch (GetParam()) {
    case OfflineChoice::Enter: Press(Key::Return); break;
    case OfflineChoice::PadA:
      Input::InjectPadButton(PadButton::A, true);
      Frames(1);
      Input::InjectPadButton(PadButton::A, false);
      Frames(1);
      break;
    case OfflineChoice::Tap: Tap("PlayOffline"); break;
  }
  ASSERT_TRUE(StepUntil([&] {
    if (answer) {
      answer(DependencyStatus::Available);
      answer = nullptr;
    }
    return world->sceneName() == "Splash";
  }, 180));
  EXPECT_EQ(checks, 1);  // the analytics SDK started: its events go to disk
  EXPECT_TRUE(AnalyticsManager::IsFirebaseInitied);
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(Log::Count("Internet is not Connected"), failedChecks);  // the retry stopped
  // And on to a level, still without the network.
  Seconds(1.0);
  Tap("BT_Play_Click");
  Seconds(0.5);
  Tap("Choose_Car_Next_Click");
  Seconds(0.5);
  Tap("ModeClick1");
  EXPECT_TRUE(StepUntil([&] { return world->sceneName() == "Main"; }, 600));
}

INSTANTIATE_TEST_SUITE_P(Choices, StartupOffline,
                         ::testing::Values(OfflineChoice::Enter, OfflineChoice::PadA, OfflineChoice::Tap));

TEST_F(StartupSequence, AnalyticsReadyAtOneFifthOfASecondHandsOverAtOneAndAHalf) {
  std::map<double, std::string> labelAt;
  Run(3.0, 0.2, DependencyStatus::Available, [&] {
    for (double probe : {0.25, 0.75, 1.25})
      if (!labelAt.count(probe) && Time::now >= probe) labelAt[probe] = Label();
  });
  EXPECT_TRUE(AnalyticsManager::IsFirebaseInitied);
  EXPECT_EQ(labelAt[0.25], "LOADING.");
  EXPECT_EQ(labelAt[0.75], "LOADING..");
  EXPECT_EQ(labelAt[1.25], "LOADING...");
  EXPECT_EQ(syncs, 1);
  EXPECT_NEAR(syncedAt, 1.5, 2 * kFrame);
  EXPECT_EQ(labelAtSync, "LOADING...");
  EXPECT_TRUE(Log::Contains(FirebaseInit::kHandOverLine));
  ASSERT_TRUE(splashAt);
  // Half a second after the sync the background load starts; it lands a frame or two later.
  EXPECT_GE(*splashAt, syncedAt + 0.5);
  EXPECT_LE(*splashAt, syncedAt + 0.5 + 4 * kFrame);
}

TEST_F(StartupSequence, AnalyticsReadyJustAfterTheFirstTestWaitsForTheNextCycle) {
  std::string labelJustAfterFirstTest;
  Run(4.0, 1.6, DependencyStatus::Available, [&] {
    if (labelJustAfterFirstTest.empty() && Time::now >= 1.5 + 2 * kFrame) labelJustAfterFirstTest = Label();
  });
  EXPECT_EQ(labelJustAfterFirstTest, "LOADING.");  // the cycle started over at 1.5 s
  EXPECT_EQ(syncs, 1);
  EXPECT_NEAR(syncedAt, 3.0, 3 * kFrame);
  ASSERT_TRUE(splashAt);
  EXPECT_GE(*splashAt, 3.5);
}

TEST_F(StartupSequence, AnalyticsFailureKeepsCyclingAndNeverLeavesTheScene) {
  std::set<std::string> labels;
  Run(8.0, 0.1, DependencyStatus::EventFileNotWritable, [&] { labels.insert(Label()); });
  EXPECT_FALSE(AnalyticsManager::IsFirebaseInitied);
  EXPECT_EQ(Log::Count("Could not resolve all analytics SDK dependencies"), 1);
  EXPECT_EQ(syncs, 0);
  EXPECT_FALSE(splashAt);
  EXPECT_EQ(world->sceneName(), "Startup");
  EXPECT_EQ(labels, (std::set<std::string>{"LOADING.", "LOADING..", "LOADING..."}));
}

TEST_F(StartupSequence, SceneHoldsTheRunsSingleInstancesAndTheyOutliveIt) {
  Run(3.0, 0.1);
  ASSERT_TRUE(splashAt);
  // Fresh install: the ad manager's creation wrote the defaults the menu needs.
  EXPECT_EQ(Settings::GetInt("CarLock0"), 1);
  EXPECT_EQ(Settings::GetInt("FirstTimeInstall"), 123456);
  ASSERT_TRUE(AnalyticsManager::instance);
  EXPECT_TRUE(AnalyticsManager::instance->gameURL);
  ASSERT_NE(BGSound::Instance(), nullptr);
  EXPECT_TRUE(GoogleMobileAdsDemoScript::Instance);
  // The menu's own copies removed themselves: one of each.
  int sounds = 0, ads = 0;
  for (const auto& root : world->roots()) {
    sounds += root->name() == "ForSound";
    ads += root->name() == "ForAdd";
  }
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(ads, 1);
  EXPECT_EQ(world->FindComponent<FirebaseInit>(), nullptr);
}

}  // namespace
}  // namespace flycar
