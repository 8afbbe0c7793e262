#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestWorld.h"
#include "tools/collector-load/CollectorProcess.h"
#include "tools/collector-load/LoadGenerator.h"
#include "tools/collector/SqliteSink.h"

namespace flycar {
namespace {

// Simulated players send through a collector that is killed with SIGKILL twice while batches are
// in flight and started again on the same file: their retries deliver everything, and the store
// holds each line exactly once.
TEST(CollectorCrash, KilledMidBatchLosesNothingAndCountsNothingTwice) {
  test::TempDir dir;
  const auto db = dir.path() / "events.sqlite3";
  tools::CollectorProcess collector(COLLECTOR_PROGRAM, {"--db", db.string(), "--rate", "0"}, "crash-token");
  ASSERT_TRUE(collector.Start());

  tools::LoadOptions load;
  load.port = collector.port();
  load.token = "crash-token";
  load.players = 600;
  load.threads = 6;
  load.resendChance = 0.1;
  std::atomic<bool> done{false};
  tools::LoadResult result;
  std::thread players([&] {
    result = tools::RunLoad(load);
    done = true;
  });
  int kills = 0;
  for (; kills < 2 && !done; ++kills) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    collector.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(collector.Start());
  }
  players.join();
  collector.Stop();
  EXPECT_EQ(kills, 2) << "the load ended before the collector was killed; make it longer";
  EXPECT_GT(result.retries, 0u) << "no batch was in flight at a kill";
  EXPECT_EQ(result.lost, 0u);

  std::string error;
  auto sink = tools::SqliteSink::Open(db, error);
  ASSERT_TRUE(sink) << error;
  EXPECT_EQ(sink->CountEvents(error), static_cast<std::int64_t>(result.lines));
  EXPECT_EQ(sink->CountRejected(error), 0);
}

}  // namespace
}  // namespace flycar
