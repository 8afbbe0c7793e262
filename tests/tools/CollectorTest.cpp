#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/services/TestServer.h"
#include "plugins/analytics/Analytics.h"
#include "plugins/analytics/AnalyticsApp.h"
#include "plugins/analytics/CollectorUpload.h"
#include "plugins/analytics/EventStore.h"
#include "support/TestWorld.h"
#include "tools/collector/Collector.h"
#include "tools/collector/LineCheck.h"
#include "tools/collector/SqliteSink.h"

namespace flycar {
namespace {

using nlohmann::json;
using tools::Collector;
using tools::CollectorOptions;

constexpr const char* kToken = "test-token";

// One line as the game writes it.
std::string Line(const std::string& install, std::int64_t seq, const std::string& event, json params = json::array()) {
  return json{{"time", "2026-12-23T07:00:00.000Z"}, {"install", install}, {"seq", seq}, {"event", event},
              {"params", params}}
      .dump();
}

json Param(const std::string& name, const std::string& type, json value) {
  return {{"name", name}, {"type", type}, {"value", value}};
}

// A collector over a fresh SQLite file, on a free port, in this process.
class CollectorTest : public ::testing::Test {
 protected:
  void Start(CollectorOptions options = {}, bool https = false) {
    if (https) {
      certificate = test::TestCertificate::Make(dir.path());
      options.cert = certificate.cert;
      options.key = certificate.key;
    }
    std::string error;
    sink = tools::SqliteSink::Open(dir.path() / ("events-" + std::to_string(++runs) + ".sqlite3"), error);
    ASSERT_TRUE(sink) << error;
    if (options.token.empty()) options.token = kToken;
    collector = std::make_unique<Collector>(options, *sink);
    ASSERT_TRUE(collector->Bind(error)) << error;
    thread = std::thread([this] { collector->Run(); });
    if (!https) client = std::make_unique<httplib::Client>("127.0.0.1", collector->port());
  }
  ~CollectorTest() override {
    if (collector) collector->Stop();
    if (thread.joinable()) thread.join();
  }

  // Posts a body; the answer's status and JSON body.
  std::pair<int, json> Post(const std::string& body, const std::string& token = kToken,
                            const std::string& type = "application/x-ndjson") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto res = client->Post("/events", headers, body, type);
    if (!res) return {0, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }

  std::int64_t Stored() {
    std::string error;
    return sink->CountEvents(error);
  }
  std::int64_t Rejected() {
    std::string error;
    return sink->CountRejected(error);
  }

  test::TempDir dir;
  test::TestCertificate certificate;
  int runs = 0;  // collectors started, each on a file of its own
  std::unique_ptr<tools::SqliteSink> sink;
  std::unique_ptr<Collector> collector;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

// Each case is one batch sent to a fresh collector: what it answers and what it keeps.
TEST_F(CollectorTest, IngestionTable) {
  const std::string good = Line("a1", 1, "level_start", {Param("car", "int", 2), Param("mode", "int", 1)});
  const std::string longLine =
      Line("a1", 3, "design_data_sync", {Param("result", "text", "failed"), Param("detail", "text", std::string(20000, 'x'))});
  struct Case {
    const char* what;
    std::string body;
    std::string token;
    std::string type;
    int status;
    std::int64_t stored;    // events in the store afterwards
    std::int64_t rejected;  // lines set aside afterwards
  };
  const std::vector<Case> cases = {
      {"good line", good + "\n", kToken, "application/x-ndjson", 200, 1, 0},
      {"user property", json{{"time", "2026-12-23T07:00:00.000Z"}, {"install", "a1"}, {"seq", 9},
                             {"user_property", "session_count"}, {"value", "3"}}.dump() + "\n",
       kToken, "application/x-ndjson", 200, 1, 0},
      {"unknown event", Line("a1", 1, "level_teleport") + "\n", kToken, "application/x-ndjson", 422, 0, 1},
      {"unknown parameter", Line("a1", 1, "level_start", {Param("colour", "text", "red")}) + "\n", kToken,
       "application/x-ndjson", 422, 0, 1},
      {"wrong parameter type", Line("a1", 1, "level_start", {Param("car", "text", "2")}) + "\n", kToken,
       "application/x-ndjson", 422, 0, 1},
      {"no sequence number", R"({"time":"2026-12-23T07:00:00.000Z","install":"a1","event":"app_open","params":[]})" "\n",
       kToken, "application/x-ndjson", 422, 0, 1},
      {"not JSON beside a good line", "{not json\n" + good + "\n", kToken, "application/x-ndjson", 200, 1, 1},
      {"over-long line beside a good line", good + "\n" + longLine + "\n", kToken, "application/x-ndjson", 200, 1, 1},
      {"bad token", good + "\n", "wrong-token", "application/x-ndjson", 401, 0, 0},
      {"no token", good + "\n", "", "application/x-ndjson", 401, 0, 0},
      {"not JSON lines", good + "\n", kToken, "text/plain", 415, 0, 0},
      {"empty batch", "\n\n", kToken, "application/x-ndjson", 400, 0, 0},
      {"batch too large", std::string(600u << 10, '\n'), kToken, "application/x-ndjson", 413, 0, 0},
      {"duplicate within the batch", good + "\n" + good + "\n", kToken, "application/x-ndjson", 200, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    const auto [status, answer] = Post(c.body, c.token, c.type);
    EXPECT_EQ(status, c.status) << answer.dump();
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(Rejected(), c.rejected);
    collector->Stop();
    thread.join();
    sink.reset();
  }
}

TEST_F(CollectorTest, ResentBatchIsCountedOnce) {
  Start();
  std::string batch;
  for (int seq = 1; seq <= 5; ++seq) batch += Line("p1", seq, "ad_request", {Param("format", "text", "banner")}) + "\n";
  auto [status, answer] = Post(batch);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(answer["stored"], 5);
  // The game sends the batch again after losing the answer, with two new lines behind it.
  batch += Line("p1", 6, "ad_fill", {Param("format", "text", "banner")}) + "\n" +
           Line("p2", 1, "ad_fill", {Param("format", "text", "banner")}) + "\n";
  std::tie(status, answer) = Post(batch);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(answer["stored"], 2);
  EXPECT_EQ(answer["duplicates"], 5);
  EXPECT_EQ(Stored(), 7);
}

TEST_F(CollectorTest, SenderOverItsRateWaits) {
  CollectorOptions options;
  options.ratePerSecond = 1;
  options.rateBurst = 3;
  Start(options);
  std::string batch;
  for (int seq = 1; seq <= 3; ++seq) batch += Line("r1", seq, "app_open") + "\n";
  EXPECT_EQ(Post(batch).first, 200);
  httplib::Headers headers{{"Authorization", std::string("Bearer ") + kToken}};
  auto res = client->Post("/events", headers, Line("r1", 4, "app_open") + "\n", "application/x-ndjson");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  EXPECT_EQ(Stored(), 3);
}

TEST(CollectorLineCheck, CatalogueRecordsAndRidingParameters) {
  tools::CheckedEvent event;
  std::string reason;
  // The session counter is queued without a send and goes out with the play-day event.
  ASSERT_TRUE(tools::CheckLine(Line("i", 1, "install_day", {Param("count", "int", 1), Param("day_count", "int", 1)}),
                               event, reason))
      << reason;
  EXPECT_EQ(event.params, R"({"count":1,"day_count":1})");
  EXPECT_EQ(event.day, "2026-12-23");
  // A text record sent with no value.
  EXPECT_TRUE(tools::CheckLine(Line("i", 2, "screen_button_tap", {Param("splash", "absent", nullptr)}), event, reason))
      << reason;
  // "Level" belongs to screen_button_tap and Level_Completed, not to every event.
  EXPECT_FALSE(tools::CheckLine(Line("i", 3, "Setting_Gear", {Param("Level", "text", "1")}), event, reason));
  EXPECT_NE(reason.find("no parameter \"Level\""), std::string::npos);
  EXPECT_FALSE(tools::CheckLine(Line("bad id!", 4, "app_open"), event, reason));
  EXPECT_FALSE(tools::CheckLine(R"({"time":"yesterday","install":"i","seq":5,"event":"app_open","params":[]})", event,
                                reason));
}

// The game's own upload against the collector: every line arrives once, and sending the whole
// file again (the answer was lost) adds nothing.
TEST_F(CollectorTest, TheGamesUploadIsStoredExactlyOnce) {
  Start({}, true);
  test::TempDir game;
  AnalyticsOptions options;
  options.dataDir = game.path();
  options.installId = "e2e";
  AnalyticsApp::Configure(options);
  const int total = 450;
  for (int i = 0; i < total; ++i)
    Analytics::LogEvent("ad_request", {{"format", i % 2 ? "banner" : "rewarded"}});
  const auto file = game.path() / EventStore::kFileName;
  std::filesystem::copy_file(file, game.path() / "copy.jsonl");
  const auto pass = CollectorUpload::Run(game.path(), collector->eventsUrl(), certificate.cert, kToken);
  ASSERT_TRUE(pass.complete) << pass.error;
  EXPECT_EQ(pass.linesRejected, 0u);
  EXPECT_EQ(Stored(), total);
  // The file as it was before the upload, sent from its start again.
  EventStore::Shared().Close();
  std::filesystem::rename(game.path() / "copy.jsonl", file);
  std::filesystem::remove(game.path() / CollectorUpload::kOffsetFileName);
  ASSERT_TRUE(CollectorUpload::Run(game.path(), collector->eventsUrl(), certificate.cert, kToken).complete);
  EXPECT_EQ(Stored(), total);
  EXPECT_EQ(collector->counters().duplicates.load(), std::uint64_t(total));
  // A wrong token stops the pass without setting anything aside.
  Analytics::LogEvent("app_open");
  EXPECT_FALSE(CollectorUpload::Run(game.path(), collector->eventsUrl(), certificate.cert, "nope").complete);
  EXPECT_EQ(Stored(), total);
  EXPECT_TRUE(CollectorUpload::Run(game.path(), collector->eventsUrl(), certificate.cert, kToken).complete);
  EXPECT_EQ(Stored(), total + 1);
  AnalyticsApp::Configure({});
}

}  // namespace
}  // namespace flycar
