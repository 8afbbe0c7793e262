/*
 * Drives the analytics event log, its readiness check and its uploader from the public calls down
 * to real files and a local HTTPS server. An event or user property becomes one JSON line in the
 * fixture's data directory, and the tests read that file back or let the uploader post it to a
 * collector and compare what arrived. The app's options, the event store and the retry delay are
 * shared by the whole process, so the fixtures reset what they change. Uploads and readiness
 * checks started through the app run on a worker, so a test waits for it to go idle before it
 * looks at results.
 */
#include <atomic>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestCollector.h"
#include "plugins/analytics/Analytics.h"
#include "plugins/analytics/AnalyticsApp.h"
#include "plugins/analytics/CollectorUpload.h"
#include "plugins/analytics/EventSequence.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

// Options live in static state, so they are reset at both ends and a test neither inherits nor
// leaves behind a configuration. The destructor waits before it resets, so that work still queued
// on the worker ends under the options it was started with.
class AnalyticsSdkTest : public test::WorldTest {
 protected:
  AnalyticsSdkTest() { AnalyticsApp::Configure({}); }
  ~AnalyticsSdkTest() override {
    AnalyticsApp::WaitIdle();
    AnalyticsApp::Configure({});
  }

  std::filesystem::path EventFile() const { return dataDir.path() / EventStore::kFileName; }

  // Every line of the event file, parsed.
  std::vector<nlohmann::json> Lines() const {
    // A line that is not complete JSON makes parse throw, so calling this also checks that each
    // line is whole. A file that does not exist gives an empty result.
    std::vector<nlohmann::json> lines;
    std::ifstream in(EventFile());
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  // Runs the readiness check and waits for its continuation.
  DependencyStatus CheckNow(std::thread::id* continuationThread = nullptr) {
    // The continuation writes to these locals by reference from another thread, so the wait below
    // has to come before the return. The -1 stays in place if the continuation did not run.
    std::atomic<int> status{-1};
    std::thread::id thread;
    AnalyticsApp::CheckAndFixDependenciesAsync([&](DependencyStatus s) {
      thread = std::this_thread::get_id();
      status = static_cast<int>(s);
    });
    AnalyticsApp::WaitIdle();
    if (continuationThread) *continuationThread = thread;
    return static_cast<DependencyStatus>(status.load());
  }
};

TEST_F(AnalyticsSdkTest, EventsAndPropertiesAreJsonLinesWithTypedParametersInOrder) {
  // Covers an integer beyond 32 bits (1 << 40 is 1099511627776), a parameter without a value, and
  // a name used twice. Both "count" entries must survive, which is why parameters are a list and
  // not an object keyed by name.
  Analytics::LogEvent("gameplay", {{"count", 1}, {"gplay_count", std::int64_t{1} << 40}, {"speed", 2.5},
                                   {"action", "on"}, {"Marketing_Game", std::optional<std::string>{}},
                                   {"count", 2}});
  Analytics::LogEvent(Analytics::kEventAppOpen);
  Analytics::SetUserProperty("session_count", "2");
  Analytics::SetUserProperty("cleared", std::nullopt);

  // Each line is on disk as soon as the call returns.
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["event"], "gameplay");
  EXPECT_TRUE(lines[0]["time"].is_string());
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"name":"count","type":"int","value":1},
    {"name":"gplay_count","type":"int","value":1099511627776},
    {"name":"speed","type":"double","value":2.5},
    {"name":"action","type":"text","value":"on"},
    {"name":"Marketing_Game","type":"absent","value":null},
    {"name":"count","type":"int","value":2}])");
  EXPECT_EQ(lines[0]["params"], expected);
  EXPECT_EQ(lines[1]["event"], "app_open");
  EXPECT_EQ(lines[1]["params"], nlohmann::json::array());
  EXPECT_EQ(lines[2]["user_property"], "session_count");
  EXPECT_EQ(lines[2]["value"], "2");
  EXPECT_TRUE(lines[3]["value"].is_null());
}

TEST_F(AnalyticsSdkTest, HostileTextStaysOneValidLine) {
  // A raw newline in the file would split the event in two, so it has to be escaped. The bytes FF
  // and FE are not valid UTF-8; each one is replaced by U+FFFD, which is EF BF BD in UTF-8, hence
  // two replacements in the expected text.
  Analytics::LogEvent("e\n{\"x\":1}", {{"p", std::string("bad \xff\xfe bytes\n\"quoted\"")}});
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["event"], "e\n{\"x\":1}");
  EXPECT_EQ(lines[0]["params"][0]["value"], "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\n\"quoted\"");
}

TEST_F(AnalyticsSdkTest, EachEventIsOneWholeLineOrNothing) {
  // A file an earlier run left with an unfinished last line: the next event starts a line of its own.
  Analytics::LogEvent("before");
  // Lets go of the file before the test appends to it directly. The fragment has no newline, so an
  // event written straight after it would join it in one unreadable line. Lines() at the end would
  // also throw on the fragment alone, so it must be gone by then.
  EventStore::Shared().Close();
  std::ofstream(EventFile(), std::ios::app) << "{\"event\":\"cut sh";
  Analytics::LogEvent("after the cut");
  EXPECT_TRUE(Log::Contains("unfinished line"));

  // A write that the disk cuts short (here the file size limit) leaves nothing of its line.
  std::signal(SIGXFSZ, SIG_IGN);
  // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
  // ignored, the write fails with an error that the store can handle.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto size = std::filesystem::file_size(EventFile());
  rlimit tight = saved;
  // Leaves room for 20 bytes of a line that is over 200 bytes long, so its start can reach the
  // disk before the write fails. The size check below then shows that this start was taken back.
  // Only the soft limit is lowered, so it can be raised again without privileges.
  tight.rlim_cur = size + 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  Analytics::LogEvent("does not fit", {{"padding", std::string(200, 'x')}});
  // The limit holds for the whole process, so it is lifted before anything else needs to write.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_TRUE(Log::Contains("the event is lost"));
  EXPECT_EQ(std::filesystem::file_size(EventFile()), size);
  Analytics::LogEvent("after the full disk");

  std::vector<std::string> events;
  for (const auto& line : Lines()) events.push_back(line["event"]);  // every line parses
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after the cut", "after the full disk"}));
}

TEST_F(AnalyticsSdkTest, AFullDiskIsLoggedOnceUntilWritingWorksAgain) {
  // Log lines of a level that name the event file.
  auto count = [&](Log::Level level) {
    int n = 0;
    for (const Log::Line& line : Log::Captured())
      n += line.level == level && line.text.find(EventFile().string()) != std::string::npos;
    return n;
  };
  // The event file becomes /dev/full: every write fails with "no space left on device".
  auto fillDisk = [&] {
    // The old file must go first, because creating a link over an existing path throws. A handle
    // opened earlier would still lead to the removed file, so the test also depends on the store
    // noticing that the path now leads elsewhere.
    std::filesystem::remove(EventFile());
    std::filesystem::create_symlink("/dev/full", EventFile());
  };
  Analytics::LogEvent("before");
  // The counts below cover the whole capture, so it starts empty here.
  Log::ClearCapture();

  fillDisk();
  for (int i = 0; i < 40; ++i) Analytics::LogEvent("lost", {{"i", i}});
  EXPECT_EQ(count(Log::Level::Error), 1);
  EXPECT_TRUE(Log::Contains("No space left on device"));
  EXPECT_EQ(count(Log::Level::Info), 0);

  std::filesystem::remove(EventFile());  // space again
  Analytics::LogEvent("back");
  Analytics::LogEvent("and on");
  // Recovery is reported by the first write that succeeds, not by the second. The 40 in its text
  // is the number of turns of the loop above.
  EXPECT_EQ(count(Log::Level::Info), 1);
  EXPECT_TRUE(Log::Contains("works again; 40 line(s) were lost"));
  ASSERT_EQ(Lines().size(), 2u);

  // A second full disk is a new run of failures: one more error.
  fillDisk();
  for (int i = 0; i < 5; ++i) Analytics::LogEvent("lost again");
  // The capture was not cleared, so this is the first run's error plus one for all five new
  // failures. Nothing has been written since, so the Info count stays at 1.
  EXPECT_EQ(count(Log::Level::Error), 2);
  EXPECT_EQ(count(Log::Level::Info), 1);
  std::filesystem::remove(EventFile());
}

TEST_F(AnalyticsSdkTest, ReadinessContinuationRunsOnTheWorkerWithStatusZero) {
  std::thread::id thread;
  EXPECT_EQ(CheckNow(&thread), DependencyStatus::Available);
  // A default id stands for no thread, so this shows that the continuation ran at all; the next
  // check shows that it did not run on the caller's thread.
  EXPECT_NE(thread, std::thread::id());
  EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(AnalyticsSdkTest, ReadinessNamesWhatIsWrongWithTheEventStore) {
  // A data directory that is a plain file.
  std::ofstream(dataDir.path() / "not-a-folder") << "x";
  AnalyticsApp::Configure({dataDir.path() / "not-a-folder", "", {}, {}, {}, {}});
  EXPECT_EQ(CheckNow(), DependencyStatus::DataDirectoryUnusable);
  // An event file that is a folder.
  std::filesystem::create_directories(dataDir.path() / "blocked" / EventStore::kFileName);
  // Here the directory itself can be used and only the file in it cannot be opened, which must
  // give a different status from the case above.
  AnalyticsApp::Configure({dataDir.path() / "blocked", "", {}, {}, {}, {}});
  EXPECT_EQ(CheckNow(), DependencyStatus::EventFileNotWritable);
  EXPECT_TRUE(Log::Contains("event store"));
  // Writing there fails with a log line, not a crash.
  Analytics::LogEvent("lost");
  EXPECT_TRUE(Log::Contains("cannot open"));
}

TEST_F(AnalyticsSdkTest, CallsFromManyThreadsEachLeaveOneWholeLine) {
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // Odd turns write a property and even turns an event, so each thread leaves 100 of both
        // and the file holds 8 * 200 = 1600 lines.
        if (i % 2) Analytics::SetUserProperty("thread", std::to_string(t));
        else Analytics::LogEvent("tick", {{"thread", t}, {"i", i}});
      }
    });
  for (auto& th : threads) th.join();
  const auto lines = Lines();  // each parses: no torn or interleaved lines
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kEach});
  // Lines of different threads may mix, but those of one thread must keep their order. Events
  // carry only even values of i, so the value expected from a thread goes 0, 2, 4 and so on.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    if (!line.contains("event")) continue;
    const int t = line["params"][0]["value"];
    EXPECT_EQ(line["params"][1]["value"], next[t]) << "thread " << t << " out of order";
    next[t] += 2;
  }
}

TEST_F(AnalyticsSdkTest, CollectorAddressMustBeHttps) {
  // In turn: two wrong schemes, no host, a path without a host, and a space in the host.
  for (const char* bad : {"http://collector.example/c", "ftp://x/y", "https://", "https:///path", "https://a b/"}) {
    EXPECT_FALSE(CollectorUpload::IsCollectorAddress(bad)) << bad;
  }
  EXPECT_TRUE(CollectorUpload::IsCollectorAddress("HTTPS://collector.example:8443/c"));
  // A refused address is not kept: the configured URL ends up empty and the reason is logged.
  AnalyticsApp::Configure({{}, "http://collector.example/c", {}, {}, {}, {}});
  EXPECT_TRUE(AnalyticsApp::Options().collectorUrl.empty());
  EXPECT_TRUE(Log::Contains("must be an https address"));
}

// Adds a live collector and cuts the retry delay to 5 ms, so that tests of failing uploads stay
// quick; the destructor sets 1000 ms because the delay is static. The collector writes its
// certificate and key into the data directory, which the base class has already made by then.
class CollectorTest : public AnalyticsSdkTest {
 protected:
  CollectorTest() { CollectorUpload::SetRetryDelay(std::chrono::milliseconds(5)); }
  ~CollectorTest() override { CollectorUpload::SetRetryDelay(std::chrono::milliseconds(1000)); }
  test::TestCollector collector{dataDir.path()};

  // The lines the collector received, in order.
  std::vector<nlohmann::json> Received() const {
    // One body holds a whole batch, one event per line. The collector also keeps bodies that it
    // answered with a failing status from SetStatus(), so this is not limited to accepted lines.
    std::vector<nlohmann::json> out;
    for (const std::string& body : collector.bodies()) {
      std::istringstream in(body);
      for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }
  // Runs the upload on the calling thread, apart from the app's options, so the result is there on
  // return. The collector's certificate is self-signed and therefore has to be passed as the
  // authority to trust.
  CollectorUpload::Result Upload() { return CollectorUpload::Run(dataDir.path(), collector.url(), collector.caFile()); }
};

TEST_F(CollectorTest, UploadSendsEveryLineOnceInBatchesAndInOrder) {
  // One full batch plus 30 lines, so exactly two requests are expected.
  const int total = static_cast<int>(CollectorUpload::kMaxBatchLines) + 30;
  for (int i = 0; i < total; ++i) Analytics::LogEvent("e", {{"i", i}});
  const auto written = Lines();
  const auto result = Upload();
  EXPECT_TRUE(result.complete) << result.error;
  EXPECT_EQ(result.linesSent, std::size_t(total));
  EXPECT_EQ(collector.bodies().size(), 2u);
  const auto received = Received();
  ASSERT_EQ(received, written);
  // Both batches went over one connection, and what was delivered left the event file.
  ASSERT_EQ(collector.ports().size(), 2u);
  // The port is the client's side of the connection, so equal ports mean that it was reused.
  EXPECT_EQ(collector.ports()[0], collector.ports()[1]);
  EXPECT_EQ(std::filesystem::file_size(EventFile()), 0u);
  // The offset has to go back together with the emptied file; an old value would point past its
  // end.
  EXPECT_EQ(CollectorUpload::StoredOffset(dataDir.path()), 0u);
  // Nothing new: nothing is sent again.
  EXPECT_EQ(Upload().linesSent, 0u);
  Analytics::LogEvent("later");
  EXPECT_EQ(Upload().linesSent, 1u);
  EXPECT_EQ(Received().back()["event"], "later");
}

TEST_F(CollectorTest, FailedUploadsLoseNothingAndTheNextStartSendsTheRest) {
  Analytics::LogEvent("first");
  // The collector keeps answering 503, so retrying cannot help and the upload gives up. The offset
  // must stay at 0, because it marks what has been delivered.
  collector.SetStatus(503);
  auto result = Upload();
  EXPECT_FALSE(result.complete);
  EXPECT_NE(result.error.find("503"), std::string::npos);
  EXPECT_EQ(CollectorUpload::StoredOffset(dataDir.path()), 0u);

  collector.SetStatus(200);
  // Nothing listens on the port any more, so this upload fails without an HTTP status, unlike the
  // 503 case.
  collector.Stop();  // offline
  Analytics::LogEvent("second");
  result = Upload();
  EXPECT_FALSE(result.complete);
  EXPECT_FALSE(result.error.empty());

  // A later start with the collector back: both events arrive, once each.
  std::filesystem::create_directories(dataDir.path() / "later");
  // Needs a folder of its own, because a collector writes its certificate and key under fixed
  // names and would overwrite those of the first one.
  test::TestCollector back(dataDir.path() / "later");
  ASSERT_TRUE(CollectorUpload::Run(dataDir.path(), back.url(), back.caFile()).complete);
  ASSERT_EQ(back.bodies().size(), 1u);
  EXPECT_NE(back.bodies()[0].find("\"first\""), std::string::npos);
  EXPECT_NE(back.bodies()[0].find("\"second\""), std::string::npos);
}

TEST_F(CollectorTest, ABatchRefusedForItsContentIsSetAsideAndTheUploadGoesOn) {
  const int total = static_cast<int>(CollectorUpload::kMaxBatchLines) + 5;
  // Event 3 falls into the first batch. The collector judges a body as a whole, so the good lines
  // beside it are set aside too, and only the 5 lines of the second batch are sent.
  for (int i = 0; i < total; ++i) Analytics::LogEvent(i == 3 ? "refuse-me" : "e", {{"i", i}});
  collector.RefuseBodiesContaining("refuse-me");
  auto result = Upload();
  // Complete means that no line is left waiting, even though some were rejected.
  EXPECT_TRUE(result.complete) << result.error;
  EXPECT_EQ(result.linesRejected, CollectorUpload::kMaxBatchLines);
  EXPECT_EQ(result.linesSent, 5u);
  EXPECT_EQ(Log::Count("kept in analytics.rejected.jsonl"), 1);
  std::ifstream rejected(dataDir.path() / CollectorUpload::kRejectedFileName);
  std::size_t rejectedLines = 0;
  for (std::string line; std::getline(rejected, line);) ++rejectedLines;
  EXPECT_EQ(rejectedLines, CollectorUpload::kMaxBatchLines);
  // Later passes send what comes later and do not try the refused batch again.
  Analytics::LogEvent("later");
  result = Upload();
  EXPECT_TRUE(result.complete) << result.error;
  EXPECT_EQ(result.linesSent, 1u);
  EXPECT_EQ(Log::Count("kept in analytics.rejected.jsonl"), 1);
  EXPECT_EQ(Received().back()["event"], "later");
}

TEST_F(CollectorTest, FailuresThatMayPassAreTriedAgain) {
  Analytics::LogEvent("patient");
  // Each of these answers costs one retry. The fourth request finds the queue empty and gets the
  // collector's standing status, so the event arrives once after 3 retries.
  collector.AnswerNext({503, 429, 408});
  const auto result = Upload();
  EXPECT_TRUE(result.complete) << result.error;
  EXPECT_EQ(result.retries, 3u);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0]["event"], "patient");
}

TEST_F(CollectorTest, ARunningGameUploadsAsEventsAccumulate) {
  AnalyticsApp::Configure({{}, collector.url(), collector.caFile(), {}, {}, {}});
  const int before = static_cast<int>(EventStore::Shared().linesWritten());
  for (int i = 0; i < 120; ++i) Analytics::LogEvent("e", {{"i", i}});
  AnalyticsApp::WaitIdle();
  // An upload starts at every 50th line the program writes and sends all lines on disk by then,
  // so at least the lines up to the last such line have arrived.
  const auto received = Received();
  EXPECT_GE(received.size(), std::size_t(120 - (before + 120) % 50));
  // Values that match their index show that no line was skipped, repeated or reordered between
  // uploads.
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i]["params"][0]["value"], int(i));
}

TEST_F(CollectorTest, UntrustedCertificateIsRefused) {
  Analytics::LogEvent("secret");
  // The connection is refused during the TLS handshake, before any event leaves the process, so
  // the collector must have no body at all.
  const auto result = CollectorUpload::Run(dataDir.path(), collector.url(), {});  // system CAs only
  EXPECT_FALSE(result.complete);
  EXPECT_TRUE(collector.bodies().empty());
}

// Runs in a fresh process, so that the default app is really made here.
TEST_F(CollectorTest, MakingTheDefaultAppUploadsWhatAnEarlierRunLeft) {
  // This style starts the test binary again for the child, which then builds its own fixture and
  // collector. A plain fork would copy only the calling thread and leave the collector without its
  // server thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child shares no results with this process except its exit code, so the whole check is
  // folded into 0 or 1.
  EXPECT_EXIT(
      {
        Analytics::LogEvent("from an earlier run");
        AnalyticsApp::Configure({{}, collector.url(), collector.caFile(), {}, {}, {}});
        AnalyticsApp::DefaultInstance();
        AnalyticsApp::WaitIdle();
        const auto received = Received();
        std::exit(received.size() == 1 && received[0]["event"] == "from an earlier run" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CollectorTest, ReplacedEventFileIsSentFromItsStart) {
  Analytics::LogEvent("a");
  Analytics::LogEvent("b");
  ASSERT_TRUE(Upload().complete);
  // The first two lines are already delivered, so the new file holds only "c". Three received
  // lines in total mean that it was not skipped and that "a" and "b" were not sent again.
  std::filesystem::remove(EventFile());  // a maker cleared the file while the game runs
  Analytics::LogEvent("c");
  ASSERT_TRUE(Upload().complete);
  EXPECT_EQ(Received().back()["event"], "c");
  EXPECT_EQ(Received().size(), 3u);
}

TEST_F(AnalyticsSdkTest, LinesCarryTheInstallIdAndANumberThatNeverRepeats) {
  AnalyticsOptions options;
  options.installId = "inst-1";
  AnalyticsApp::Configure(options);
  Analytics::LogEvent("a");
  Analytics::SetUserProperty("p", "v");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["install"], "inst-1");
  const std::int64_t first = lines[0]["seq"];
  EXPECT_EQ(lines[1]["seq"], first + 1);
  // A later run goes on after the block the earlier run reserved, never below it.
  EventSequence later;
  const std::int64_t next = later.Next(dataDir.path(), "inst-1");
  EXPECT_GT(next, first + 1);
  EXPECT_EQ(later.Next(dataDir.path(), "inst-1"), next + 1);
  // A reset install starts again from 1.
  EXPECT_EQ(later.Next(dataDir.path(), "inst-2"), 1);
  EventSequence afterReset;
  // The object before this one reserved a whole block for "inst-2" and used only the number 1. The
  // rest of that block is skipped, so numbers can have gaps but do not repeat.
  EXPECT_EQ(afterReset.Next(dataDir.path(), "inst-2"), 1 + EventSequence::kBlock);
}

TEST_F(CollectorTest, NothingIsUploadedUntilTheUploadIsAllowed) {
  bool allowed = false;
  // The last field is asked for permission when an upload is due. It captures the flag by
  // reference, so the test can change the answer later without configuring again. The empty first
  // field leaves the events in the fixture's directory.
  AnalyticsOptions options{{}, collector.url(), collector.caFile(), "t0ken", {}, [&] { return allowed; }};
  AnalyticsApp::Configure(options);
  // Any 60 lines in a row pass a multiple of 50, so the automatic upload comes due as well as the
  // explicit one below, and both must be held back.
  for (int i = 0; i < 60; ++i) Analytics::LogEvent("e", {{"i", i}});
  AnalyticsApp::UploadPending();
  AnalyticsApp::WaitIdle();
  EXPECT_TRUE(collector.bodies().empty());
  EXPECT_EQ(Lines().size(), 60u);  // the local file is written all the same
  // The worker is idle here, so it does not read the flag while it changes.
  allowed = true;
  AnalyticsApp::UploadPending();
  AnalyticsApp::WaitIdle();
  EXPECT_EQ(Received().size(), 60u);
}

}  // namespace
}  // namespace flycar
