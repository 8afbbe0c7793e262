/*
 * Checks how analytics calls turn into lines of the event file, which Sent() reads back as compact
 * text. Until IsFirebaseInitied is true, most calls wait as actions in OnFirebaseInitedAction;
 * setting the flag runs nothing, so the tests set it and then call FireFireBaseInitedAction. A
 * record logged without the immediate flag only leaves its parameter pending, and the next
 * immediate event carries all that is pending. The rest covers play-day counting from the stored
 * date, failing actions and sends, several threads, the single manager instance, the install id
 * and the upload consent.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "AnalyticsTestSupport.h"
#include "engine/Paths.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/EventParamsFloat.h"
#include "game/state/SettingsKeys.h"

namespace flycar {
namespace {

using Names = AnalyticEventParamNames;
using Strings = std::vector<std::string>;

class AnalyticsManagerTest : public test::AnalyticsTest {
 protected:
  // The short date of a day relative to the fixed today.
  static std::string DayText(int daysFromToday) {
    // Plain arithmetic on the day field, with no carry into another month: DayText(-5) gives 18
    // December and DayText(2) gives 25 December.
    DateTime d = kNow;
    d.day += daysFromToday;  // the fixed today is the 23rd: -22..+8 stay within December
    return Culture::FormatShortDate(d);
  }
  static std::string LastPlayed() { return Settings::GetString(keys::LastPlayed); }
};

// One row of the play-day table: a fresh start with the SDK ready and this stored date.
struct PlayDayRow {
  const char* name;
  // Counts backwards from the fixed today: 5 means 18 December, and a negative number is a date
  // still to come.
  int storedDaysAgo;
  // Everything Sent() must return, in file order, so an extra or missing line fails the row as
  // well.
  Strings sent;
  bool lastPlayedBecomesToday;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
  // raw bytes.
  friend void PrintTo(const PlayDayRow& row, std::ostream* os) { *os << row.name; }
};

class PlayDayTest : public AnalyticsManagerTest, public ::testing::WithParamInterface<PlayDayRow> {};

TEST_P(PlayDayTest, DoAfterFirebaseInitSendsTheRowsEventsAndProperties) {
  const PlayDayRow& row = GetParam();
  Settings::SetString(keys::LastPlayed, DayText(-row.storedDaysAgo));
  // Read back after storing, so a row that keeps its date is compared with exactly the text that
  // was there before the call.
  const std::string stored = LastPlayed();
  // With the flag already set nothing is queued, and the whole sequence reaches the file during
  // the one call below.
  AnalyticsManager::IsFirebaseInitied = true;
  manager->DoAfterFirebaseInit();
  EXPECT_EQ(Sent(), row.sent);
  EXPECT_EQ(LastPlayed(), row.lastPlayedBecomesToday ? Culture::FormatShortDate(kNow) : stored);
  EXPECT_TRUE(Log::Contains("DoAfterFirebaseInit"));
}

// "count=1" in the gameplay and install_day events is the pending session count travelling with
// the first immediate event after it. A gap of 23 - 22 = 1 day raises the consecutive-day count,
// while 23 - 18 = 5 days is reported as days_since_lastplay. The generator at the end turns row
// names into test names, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    StoredDate, PlayDayTest,
    ::testing::Values(
        PlayDayRow{"today", 0, {"app_open()", "session_count:=1", "gameplay(count=1,gplay_count=1)"}, false},
        PlayDayRow{"yesterday", 1,
                   {"app_open()", "session_count:=1", "install_day(count=1,day_count=1)", "consec_days_played:=1"},
                   true},
        PlayDayRow{"five_days_ago", 5,
                   {"app_open()", "session_count:=1", "install_day(count=1,day_count=1)", "days_since_lastplay:=5"},
                   true},
        // A date in the future counts as a same-day play and is kept.
        PlayDayRow{"two_days_ahead", -2, {"app_open()", "session_count:=1", "gameplay(count=1,gplay_count=1)"},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalyticsManagerTest, SecondCallOnTheSameDayCountsASecondPlay) {
  Settings::SetString(keys::LastPlayed, DayText(0));
  AnalyticsManager::IsFirebaseInitied = true;
  manager->DoAfterFirebaseInit();
  manager->DoAfterFirebaseInit();
  const Strings sent = Sent();
  // Each call on the same day writes three lines, so entries 0 to 2 belong to the first call and 3
  // to 5 to the second. The size is asserted because the lines below index into the list.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[4], "session_count:=2");
  EXPECT_EQ(sent[5], "gameplay(count=2,gplay_count=2)");
  EXPECT_EQ(LastPlayed(), DayText(0));
}

TEST_F(AnalyticsManagerTest, BeforeTheSdkIsReadyOnlyAppOpenAndTheStoredDateHappenAtOnce) {
  Settings::SetString(keys::LastPlayed, DayText(-1));
  manager->DoAfterFirebaseInit();
  EXPECT_EQ(Sent(), (Strings{"app_open()"}));
  // The stored date moves to today without waiting for the SDK, so the play-day decision is
  // already made when the queue runs.
  EXPECT_EQ(LastPlayed(), DayText(0));
  // Four actions wait but only three lines come out of them later: the session counter writes no
  // line of its own and leaves its count pending for install_day.
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 4u);

  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::FireFireBaseInitedAction();
  // "session_count" holds the count as it was at the call, before the queued counter ran.
  EXPECT_EQ(Sent(), (Strings{"app_open()", "session_count:=0", "install_day(count=1,day_count=1)",
                             "consec_days_played:=1"}));
  EXPECT_EQ(AnalyticsManager::SessionCount, 1);
}

TEST_F(AnalyticsManagerTest, FirstRunOrUnreadableDateIsANewPlayDayWithNoGap) {
  for (const char* stored : {"", "not a date"}) {
    SCOPED_TRACE(stored);
    AnalyticsManager::ResetForTests();
    // Sent() reads the whole file, so without this the second pass would also see the lines of the
    // first.
    std::filesystem::remove(dataDir.path() / EventStore::kFileName);
    Settings::SetString(keys::LastPlayed, stored);
    AnalyticsManager::IsFirebaseInitied = true;
    manager->DoAfterFirebaseInit();
    EXPECT_EQ(Sent(), (Strings{"app_open()", "session_count:=1", "install_day(count=1,day_count=1)"}));
    EXPECT_EQ(AnalyticsManager::DaysSinceLastPlay, 0);
    EXPECT_EQ(LastPlayed(), Culture::FormatShortDate(kNow));
  }
  EXPECT_TRUE(Log::Contains("\"not a date\""));
}

TEST_F(AnalyticsManagerTest, QueuedBeforeReadyThenFiredInOrder) {
  AnalyticsManager::OnInternetStatusChanged(NetworkReachability::NotReachable);
  // User properties wait in the same queue as events, which is why both come out in the order of
  // the calls.
  AnalyticsManager::SetUserProperty("session_count", 2);
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 2u);
  EXPECT_TRUE(Sent().empty());

  AnalyticsManager::IsFirebaseInitied = true;
  EXPECT_TRUE(Sent().empty()) << "setting the flag alone runs nothing";
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_EQ(Sent(), (Strings{"internet(action=off)", "session_count:=2"}));
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 0u);
  EXPECT_TRUE(Log::Contains("FireFireBaseInitedAction"));
}

TEST_F(AnalyticsManagerTest, RecordsAreReadWhenTheActionRunsNotWhenQueued) {
  // Each call writes its value into the one shared record straight away, while the queued action
  // reads that record only when it runs. The second call overwrites "First Game", so both actions
  // pick up "Second Game".
  AnalyticsManager::LogFireBaseEvent(Names::MarketingGameTap(), "First Game");
  AnalyticsManager::LogFireBaseEvent(Names::MarketingGameTap(), std::string("Second Game"));
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_TRUE(Sent().empty()) << "both parameters stay pending";
  // The true at the end asks for an immediate send. It takes the two pending parameters first and
  // adds its own last, all under this event's name.
  AnalyticsManager::LogFireBaseEvent(Names::ScreenButtonTapSplash(), "tap", true);
  EXPECT_EQ(Sent(), (Strings{"screen_button_tap(Marketing_Game=Second Game,Marketing_Game=Second Game,splash=tap)"}));
}

TEST_F(AnalyticsManagerTest, PendingSessionCountTravelsWithTheNextImmediateEvent) {
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::SendSessionCount();
  // The session count above was logged without an immediate send, so this event carries it in
  // front of its own parameter.
  AnalyticsManager::OnInternetStatusChanged(NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(Sent(), (Strings{"internet(count=1,action=on)"}));
}

TEST_F(AnalyticsManagerTest, TheSameCounterActionQueuedThreeTimesRunsThreeTimes) {
  // The queue does not merge equal actions. The counter stays at 0 until they run.
  for (int i = 0; i < 3; ++i) AnalyticsManager::SendSessionCount();
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 3u);
  EXPECT_EQ(AnalyticsManager::SessionCount, 0);
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_EQ(AnalyticsManager::SessionCount, 3);
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 0u);
  // Each run left its own value pending (1, then 2, then 3), so the values were taken as the
  // actions ran, and not from the final count.
  AnalyticsManager::LogFireBaseEvent(Names::Internet(), "on", true);
  EXPECT_EQ(Sent(), (Strings{"internet(count=1,count=2,count=3,action=on)"}));
}

TEST_F(AnalyticsManagerTest, FiringBeforeTheFlagDropsTheWorkThatActionsQueue) {
  // The counter runs, but the event it logs is queued (flag still false) and then removed.
  AnalyticsManager::SendInstallDays();
  // The flag is still false here, so the counter goes up but its event joins the queue that this
  // very call clears.
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_EQ(AnalyticsManager::InstallDays, 1);
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 0u);
  AnalyticsManager::IsFirebaseInitied = true;
  // The queue is empty by now, so even with the flag set this has nothing to run and the counted
  // day is not sent.
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(AnalyticsManagerTest, AFailingActionEndsTheRunAndRemovesNothing) {
  int ran = 0;
  // Actions are held by shared pointer, so a test can add the same one twice and later name it for
  // removal.
  auto counting = std::make_shared<const std::function<void()>>([&] { ++ran; });
  auto failing = std::make_shared<const std::function<void()>>([] { throw std::runtime_error("boom"); });
  AnalyticsManager::OnFirebaseInitedAction += counting;
  AnalyticsManager::OnFirebaseInitedAction += failing;
  AnalyticsManager::OnFirebaseInitedAction += counting;
  AnalyticsManager::IsFirebaseInitied = true;
  // The queue is counting, failing, counting. The first one runs, the second throws to the caller,
  // and the third is not reached.
  EXPECT_THROW(AnalyticsManager::FireFireBaseInitedAction(), std::runtime_error);
  EXPECT_EQ(ran, 1) << "actions after the failure do not run";
  // All three are still there, even the one that has already run: the queue is emptied only after
  // a run that gets to its end.
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 3u);

  // Removing takes the last occurrence; once the failing action is gone the rest runs.
  std::string order;
  auto a = std::make_shared<const std::function<void()>>([&] { order += "a"; });
  auto b = std::make_shared<const std::function<void()>>([&] { order += "b"; });
  AnalyticsManager::OnFirebaseInitedAction += a;
  AnalyticsManager::OnFirebaseInitedAction += b;
  AnalyticsManager::OnFirebaseInitedAction += a;
  AnalyticsManager::OnFirebaseInitedAction -= a;
  AnalyticsManager::OnFirebaseInitedAction -= failing;
  AnalyticsManager::OnFirebaseInitedAction -= failing;  // not queued any more: no change
  // Six entries less one `a` and one `failing` leave counting, counting, a, b. The run then brings
  // `ran` from 1 to 3 and gives "ab"; had the first `a` been removed instead, the order would be
  // "ba".
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 4u);
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 0u);
}

TEST_F(AnalyticsManagerTest, ValueFormOfAnotherKindRaisesAndQueuesNothing) {
  EventParamsFloat speed("speed_event", "speed");
  // Known values are stored first, so the checks below can show that a refused call leaves the
  // record as it was.
  Names::MarketingGameTap().Value = "Kept";
  Names::GameplayCount().Value = 4;
  EXPECT_THROW(AnalyticsManager::LogFireBaseEvent(Names::MarketingGameTap(), 5), std::invalid_argument);
  EXPECT_THROW(AnalyticsManager::LogFireBaseEvent(Names::MarketingGameTap(), 2.5f, true), std::invalid_argument);
  EXPECT_THROW(AnalyticsManager::LogFireBaseEvent(Names::GameplayCount(), "x", true), std::invalid_argument);
  // A whole number is not widened for a float record: the value has to be of the record's own
  // kind.
  EXPECT_THROW(AnalyticsManager::LogFireBaseEvent(speed, 1), std::invalid_argument);
  EXPECT_EQ(Names::MarketingGameTap().Value, "Kept");
  EXPECT_EQ(Names::GameplayCount().Value, 4);
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 0u);
  EXPECT_TRUE(Log::Contains("Marketing_Game_Tap"));

  // The matching kinds write and send.
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::LogFireBaseEvent(speed, 2.5f, true);
  AnalyticsManager::LogFireBaseEvent(Names::GameplayCount(), 9, true);
  // An absent text is a valid value for a text record. The event is still sent, and its parameter
  // is written with a null value.
  AnalyticsManager::LogFireBaseEvent(Names::MarketingGameTap(), std::nullopt, true);
  // Each event carries only its own parameter, so the refused calls above left nothing pending.
  EXPECT_EQ(Sent(), (Strings{"speed_event(speed=2.5)", "gameplay(gplay_count=9)",
                             "Marketing_Game_Tap(Marketing_Game=<absent>)"}));
}

TEST_F(AnalyticsManagerTest, UnknownEventTypeAddsNoParameterButStillSends) {
  // A record of the base type has no value that could be sent. The two-argument call below
  // therefore passes just the immediate flag.
  EventParams plain("custom_event", "custom");
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::SendSessionCount();
  AnalyticsManager::LogFireBaseEvent(plain, true);
  EXPECT_TRUE(Log::Contains("Unknown event type"));
  for (const Log::Line& line : Log::Captured())
    if (line.text.find("Unknown event type") != std::string::npos) {
      EXPECT_EQ(line.level, Log::Level::Info);
    }
  // The session count still travels with the event, while the "custom" parameter is missing from
  // it.
  EXPECT_EQ(Sent(), (Strings{"custom_event(count=1)"}));
}

TEST_F(AnalyticsManagerTest, AfterAFailedSendThePendingParametersGoOutUnderTheFailedEventsName) {
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::SendSessionCount();
  {
    // The SDK cannot name a data folder: no home, no data directory, a removed working folder.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Copied into a string before the variables are removed, because the pointer from getenv may
    // not stay valid after the environment changes.
    std::string xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Has to be read now: once the working folder is deleted, asking for it fails.
    const std::filesystem::path cwd = std::filesystem::current_path();
    const std::filesystem::path gone = dataDir.path() / "gone";
    std::filesystem::create_directory(gone);
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    Paths::SetDataDir({});
    // The process enters the folder first and deletes it afterwards. With no home, no data
    // directory and no working folder, there is no place left from which a path could be built.
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    std::filesystem::remove(gone);
    // The failure reaches the caller, but the event's name and both parameters, count=1 and
    // action=on, stay behind as pending.
    EXPECT_THROW(AnalyticsManager::LogFireBaseEvent(Names::Internet(), "on", true), std::filesystem::filesystem_error);
    // Goes back to a folder that exists before anything else is restored, since relative paths
    // would fail until then.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
    if (!xdg.empty()) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    Paths::SetDataDir(dataDir.path());
  }
  EXPECT_TRUE(Sent().empty());

  // The next record, of another event, sends what was pending under "internet" and is not added.
  AnalyticsManager::LogFireBaseEvent(Names::ScreenButtonTapSplash(), "tap", true);
  EXPECT_EQ(Sent(), (Strings{"internet(count=1,action=on)"}));
  // A record of the event that took its place is sent as usual, and so is every later one.
  AnalyticsManager::LogFireBaseEvent(Names::ScreenButtonTapSetting(), "gear", true);
  AnalyticsManager::LogFireBaseEvent(Names::Internet(), "off", true);
  EXPECT_EQ(Sent(), (Strings{"internet(count=1,action=on)", "screen_button_tap(setting=gear)", "internet(action=off)"}));
}

TEST_F(AnalyticsManagerTest, EightThreadsAddingAtOnceLoseNoAction) {
  constexpr int kThreads = 8, kEach = 400;
  std::atomic<int> ran{0};
  // A starting gate: the threads spin until it opens, so their additions overlap instead of
  // running one thread after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i)
        AnalyticsManager::OnFirebaseInitedAction += std::make_shared<const std::function<void()>>([&] { ++ran; });
    });
  go = true;
  // All adders have to finish before the size is read. 8 threads with 400 actions each must give
  // 3200.
  for (auto& th : threads) th.join();
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), std::size_t{kThreads * kEach});
  AnalyticsManager::IsFirebaseInitied = true;
  // The actions refer to the local `ran`, so they have to run and leave the queue before this test
  // returns.
  AnalyticsManager::FireFireBaseInitedAction();
  EXPECT_EQ(ran, kThreads * kEach);
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), 0u);
}

TEST_F(AnalyticsManagerTest, ReadinessOnTheWorkerThreadReleasesTheMainThread) {
  // Atomic because the worker thread writes it and the main thread reads it.
  std::atomic<std::thread::id> continuationThread;
  AnalyticsManager::SetUserProperty("queued_before_ready", "yes");
  AnalyticsApp::CheckAndFixDependenciesAsync([&](DependencyStatus status) {
    continuationThread = std::this_thread::get_id();
    if (status == DependencyStatus::Available) AnalyticsManager::IsFirebaseInitied = true;
    AnalyticsApp::DefaultInstance();
  });
  // The main thread polls the flag, as the start-up sequence does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The wait has a time limit, so a flag that is never set ends in the failed ASSERT below and not
  // in a hang.
  while (!AnalyticsManager::IsFirebaseInitied && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(AnalyticsManager::IsFirebaseInitied);
  // The flag is set in the middle of the continuation, which goes on to call DefaultInstance.
  // Waiting here makes sure it has finished, and with it its use of the local it captured by
  // reference.
  AnalyticsApp::WaitIdle();
  EXPECT_NE(continuationThread.load(), std::this_thread::get_id());

  // Fired before DoAfterFirebaseInit, so that the property queued at the start becomes the first
  // line of the file.
  AnalyticsManager::FireFireBaseInitedAction();
  manager->DoAfterFirebaseInit();
  AnalyticsManager::LogFireBaseEvent(Names::MarketingGameTap(), "Sky Racer", true);
  const Strings sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "queued_before_ready:=yes");
  // The event has only its own parameter, because the session count left pending by
  // DoAfterFirebaseInit already went out with an earlier event.
  EXPECT_EQ(sent.back(), "Marketing_Game_Tap(Marketing_Game=Sky Racer)");
}

TEST_F(AnalyticsManagerTest, ALaterCopyRemovesItselfAndTheFirstSurvivesSceneLoads) {
  // Static because the registered scene function and the copy's manager refer to it, and the
  // registration may outlive this test.
  static GameURL laterCatalogue;
  Scenes::Register("AnalyticsLaterScene", [](World& w) {
    Node& node = w.CreateNode("AnalyticsManager copy");
    node.AddComponent<AnalyticsManager>().gameURL = &laterCatalogue;
  });
  EXPECT_EQ(AnalyticsManager::instance, manager);
  ASSERT_TRUE(world->LoadSceneNow("AnalyticsLaterScene"));
  // Gives the copy time to start, find that an instance exists and be removed before the lookups
  // below.
  Frames(2);
  EXPECT_EQ(AnalyticsManager::instance, manager) << "the first stays the instance, kept across the load";
  EXPECT_EQ(AnalyticsManager::instance->gameURL.get(), &catalogue);
  EXPECT_EQ(world->Find("AnalyticsManager copy"), nullptr);
  EXPECT_NE(world->Find("AnalyticsManager"), nullptr);

  // Awake again on the same instance changes nothing.
  manager->Awake();
  EXPECT_EQ(AnalyticsManager::instance, manager);
  EXPECT_NE(world->Find("AnalyticsManager"), nullptr);
}

TEST_F(AnalyticsManagerTest, TheInstallIdIsMadeOnceKeptAndWrittenOnEveryLine) {
  const std::string id = Settings::GetString(AnalyticsManager::kInstallIdKey);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(AnalyticsManager::InstallId(), id);
  EXPECT_EQ(AnalyticsApp::Options().installId, id);
  // SendAppOpen does not wait for readiness, so a line is in the file although the flag was not
  // set in this test.
  AnalyticsManager::SendAppOpen();
  std::ifstream in(dataDir.path() / EventStore::kFileName);
  std::string text;
  ASSERT_TRUE(std::getline(in, text));
  EXPECT_EQ(nlohmann::json::parse(text)["install"], id);
  // Reset data: a new id.
  Settings::SetString(AnalyticsManager::kInstallIdKey, "");
  // Emptying the stored key is enough: the next call finds no id and makes a new one.
  EXPECT_NE(AnalyticsManager::InstallId(), id);
}

TEST_F(AnalyticsManagerTest, UploadsWaitForThePlayersConsent) {
  // One copy of the check is kept for the whole test. Its answer follows the setting from no to
  // yes and back, so it reads the setting at each call and not when the options were made.
  const auto allowed = AnalyticsApp::Options().uploadAllowed;
  ASSERT_TRUE(allowed);
  EXPECT_FALSE(allowed()) << "off until the player says yes";
  Settings::SetInt(AnalyticsManager::kShareStatisticsKey, 1);
  EXPECT_TRUE(allowed());
  Settings::SetInt(AnalyticsManager::kShareStatisticsKey, 0);
  EXPECT_FALSE(allowed());
}

}  // namespace
}  // namespace flycar
