#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DashboardFixture.h"
#include "engine/services/TestServer.h"
#include "support/TestWorld.h"
#include "tools/collector-load/LocalClickHouse.h"
#include "tools/collector/ClickHouseDashboard.h"
#include "tools/collector/ClickHouseSink.h"
#include "tools/collector/Collector.h"
#include "tools/collector/SqliteDashboard.h"
#include "tools/collector/SqliteSink.h"

namespace flycar {
namespace {

using nlohmann::json;

// One local ClickHouse server for the suite; each test has a database of its own.
class ClickHouseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!tools::LocalClickHouse::Installed()) return;
    folder = new test::TempDir;
    server = new tools::LocalClickHouse(folder->path() / "clickhouse");
    if (!server->Start(startError)) {
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    delete folder;
    server = nullptr;
    folder = nullptr;
  }
  void SetUp() override {
    if (!tools::LocalClickHouse::Installed())
      GTEST_SKIP() << "clickhouse-server is not installed (scripts/setup installs it); ClickHouse cases skipped";
    ASSERT_TRUE(server) << startError;
    std::string error;
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    sink = tools::ClickHouseSink::Open(server->url(), "test_" + name, error);
    ASSERT_TRUE(sink) << error;
  }

  static inline test::TempDir* folder = nullptr;
  static inline tools::LocalClickHouse* server = nullptr;
  static inline std::string startError;
  std::unique_ptr<tools::ClickHouseSink> sink;
};

// Batches through the collector: a resent batch and a copy within a batch are counted once, a
// line that does not fit is set aside.
TEST_F(ClickHouseTest, EachLineIsCountedOnce) {
  tools::CollectorOptions options;
  options.token = "t";
  tools::Collector collector(options, *sink);
  std::string error;
  ASSERT_TRUE(collector.Bind(error)) << error;
  std::thread thread([&] { collector.Run(); });
  httplib::Client client("127.0.0.1", collector.port());
  const httplib::Headers headers{{"Authorization", "Bearer t"}};
  std::string batch;
  for (int seq = 1; seq <= 50; ++seq)
    batch += json{{"time", "2026-12-01T10:00:00.000Z"}, {"install", "ch"}, {"seq", seq}, {"event", "app_open"},
                  {"params", json::array()}}.dump() + "\n";
  auto first = client.Post("/events", headers, batch + batch, "application/x-ndjson");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200) << first->body;
  auto again = client.Post("/events", headers, batch + "{\"not\":\"an event\"}\n", "application/x-ndjson");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
  EXPECT_EQ(sink->CountEvents(error), 50) << error;
  EXPECT_EQ(sink->CountRejected(error), 1) << error;
  collector.Stop();
  thread.join();
}

// The dashboard reads the same figures from ClickHouse as from SQLite, copies included.
TEST_F(ClickHouseTest, DashboardFiguresMatchTheEmbeddedStore) {
  test::TempDir dir;
  std::string error;
  auto sqlite = tools::SqliteSink::Open(dir.path() / "events.sqlite3", error);
  ASSERT_TRUE(sqlite) << error;
  const auto events = test::DashboardFixture();
  ASSERT_TRUE(sqlite->Store(events, {}).ok);
  ASSERT_TRUE(sink->Store(events, {}).ok);
  ASSERT_TRUE(sink->Store(std::span(events).first(5), {}).ok);  // copies a merge has not folded yet
  tools::SqliteDashboard embedded(*sqlite);
  tools::ClickHouseDashboard scale(*sink);
  for (const tools::DashboardFilter& filter :
       {tools::DashboardFilter{"", "", 0}, tools::DashboardFilter{"2026-12-01", "2026-12-02", 1},
        tools::DashboardFilter{"2026-12-02", "2026-12-31", 2}}) {
    SCOPED_TRACE(filter.from + " " + filter.to + " mode " + std::to_string(filter.mode));
    std::string expected, actual;
    ASSERT_TRUE(embedded.Figures(filter, expected, error)) << error;
    ASSERT_TRUE(scale.Figures(filter, actual, error)) << error;
    EXPECT_EQ(json::parse(actual), json::parse(expected));
  }
}

// A store from before the install days were kept apart gets them from its lines at the next
// start, and its figures stay those of the embedded store.
TEST_F(ClickHouseTest, AStoreWithoutInstallDaysIsFilledAtTheNextStart) {
  test::TempDir dir;
  std::string error, body;
  auto sqlite = tools::SqliteSink::Open(dir.path() / "events.sqlite3", error);
  ASSERT_TRUE(sqlite) << error;
  const auto events = test::DashboardFixture();
  ASSERT_TRUE(sqlite->Store(events, {}).ok);
  ASSERT_TRUE(sink->Query("DROP TABLE " + sink->database() + ".install_days", body, error)) << error;
  ASSERT_TRUE(sink->Store(events, {}).ok);
  const std::string database = sink->database();
  sink.reset();
  sink = tools::ClickHouseSink::Open(server->url(), database, error);
  ASSERT_TRUE(sink) << error;
  std::string expected, actual;
  ASSERT_TRUE(tools::SqliteDashboard(*sqlite).Figures({}, expected, error)) << error;
  tools::ClickHouseDashboard scale(*sink);
  ASSERT_TRUE(scale.Figures({}, actual, error)) << error;
  EXPECT_EQ(json::parse(actual), json::parse(expected));
}

}  // namespace
}  // namespace flycar
