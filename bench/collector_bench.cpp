// The collector under simulated players, on each store: events per second taken by a collector
// pinned to one core, the batch round-trip percentiles, the count after a kill -9 in the middle
// of the load (nothing lost, nothing counted twice), and for ClickHouse the time of each
// dashboard query over 10 million events. Prints its figures; checks nothing.
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "tools/collector-load/CollectorProcess.h"
#include "tools/collector-load/LoadGenerator.h"
#include "tools/collector-load/LocalClickHouse.h"
#include "tools/collector/ClickHouseDashboard.h"
#include "tools/collector/ClickHouseSink.h"
#include "tools/collector/SqliteSink.h"

namespace {

using namespace flycar::tools;

// The machine's load average over 1, 5 and 15 minutes, printed beside the figures.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(in >> one >> five >> fifteen)) return "load average unknown";
  char text[96];
  std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f on %u cores", one, five, fifteen,
                std::thread::hardware_concurrency());
  return text;
}

void Print(const char* what, const LoadResult& r) {
  std::printf("%-30s %8.0f events/s  %7llu lines  p50 %6.2f ms  p99 %6.2f ms  retries %llu  resent %llu\n", what,
              static_cast<double>(r.lines) / r.seconds, static_cast<unsigned long long>(r.lines),
              Percentile(r.latencyMs, 50), Percentile(r.latencyMs, 99), static_cast<unsigned long long>(r.retries),
              static_cast<unsigned long long>(r.resent));
}

void PrintCount(const LoadResult& r, long long stored) {
  std::fflush(stdout);
  const long long lines = static_cast<long long>(r.lines);
  std::printf("%-30s lost %lld, counted twice %lld (stored %lld of %lld lines)\n", "", lines - std::min(stored, lines),
              std::max(0LL, stored - lines), stored, lines);
}

// A steady run, then a run with the collector killed at 0.5 s and started again; `count`
// reads the events stored for the run of the given name.
template <class Args, class Count>
void Runs(const char* store, Args argsFor, LoadOptions load, int cpu, Count count) {
  for (const char* run : {"steady", "killed"}) {
    CollectorProcess collector(COLLECTOR_PROGRAM, argsFor(run), load.token, cpu);
    if (!collector.Start()) {
      std::printf("%s: the collector did not start\n", store);
      return;
    }
    load.port = collector.port();
    LoadResult r;
    std::thread players([&] { r = RunLoad(load); });
    if (std::string_view(run) == "killed") {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      collector.Kill();
      if (!collector.Start()) std::printf("%s: the collector did not start again\n", store);
    }
    players.join();
    collector.Stop();
    const std::string title = std::string(store) + (std::string_view(run) == "killed" ? ", kill -9 at 0.5 s" : ", one core");
    Print(title.c_str(), r);
    PrintCount(r, count(run));
    load.seed += 1;
  }
}

// Ten million synthetic events in ClickHouse, then each dashboard query timed.
void DashboardQueries(ClickHouseSink& sink) {
  std::string body, error;
  const auto start = std::chrono::steady_clock::now();
  const bool filled = sink.Query(
      "INSERT INTO " + sink.database() + ".events (install, seq, time, day, name, property, params) "
      "SELECT concat('p', toString(number % 200000)), intDiv(number, 200000) + 1, '2026-12-01T10:00:00.000Z', "
      "toDate('2026-12-01') + (number % 200000) % 14 + intDiv(number, 200000) % 7, "
      "arrayElement(['app_open', 'menu_shown', 'level_start', 'level_checkpoint', 'level_end', 'ad_request', "
      "'ad_fill', 'ad_show', 'ad_reward', 'car_purchase', 'design_data_sync', 'car_destroyed', 'level_continue'], "
      "number % 13 + 1), 0, concat('{\"car\":', toString(number % 3), ',\"mode\":', toString(number % 2 + 1), "
      "',\"checkpoint\":', toString(number % 5), ',\"kind\":\"', arrayElement(['time_up', 'fuel_over', 'crash'], "
      "number % 3 + 1), '\",\"coins\":', toString(number % 7), ',\"format\":\"', arrayElement(['banner', "
      "'interstitial', 'rewarded'], number % 3 + 1), '\",\"price\":500,\"success\":1,\"result\":\"', "
      "if(number % 17 = 0, 'failed', 'ok'), '\"}') FROM system.numbers LIMIT 10000000",
      body, error);
  if (!filled) {
    std::printf("ClickHouse: the synthetic events were not inserted: %s\n", error.c_str());
    return;
  }
  std::printf("ClickHouse: 10,000,000 synthetic events inserted in %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  ClickHouseDashboard dashboard(sink);
  // Right after the insert, before the background merges: copies of the install days are not yet
  // folded, the slowest the queries get. Each query three times; the slowest of the three counts.
  const DashboardFilter filters[] = {{"", "", 0}, {"", "", 2}, {"2026-12-08", "2026-12-14", 0}};
  double slowest = 0;
  for (const DashboardFilter& filter : filters) {
    std::printf("  %s, days %s to %s, mode %d:\n", LoadAverage().c_str(), filter.from.empty() ? "first" : filter.from.c_str(),
                filter.to.empty() ? "last" : filter.to.c_str(), filter.mode);
    for (std::size_t i = 0; i < ClickHouseDashboard::kCharts; ++i) {
      std::string key, rows;
      double ms[3];
      bool ok = true;
      for (double& m : ms) {
        const auto t0 = std::chrono::steady_clock::now();
        ok = dashboard.Chart(i, filter, key, rows, error) && ok;
        m = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      }
      slowest = std::max({slowest, ms[0], ms[1], ms[2]});
      std::printf("    dashboard %-10s %7.1f %7.1f %7.1f ms%s%s\n", key.c_str(), ms[0], ms[1], ms[2], ok ? "" : "  ",
                  ok ? "" : error.c_str());
    }
  }
  std::printf("ClickHouse: slowest dashboard query over 10,000,000 events %.1f ms (%s)\n", slowest,
              LoadAverage().c_str());
}

}  // namespace

// collector_bench [PLAYERS]: both stores under load, then the dashboard's queries;
// collector_bench queries: the dashboard's queries alone.
int main(int argc, char** argv) {
  const bool queriesOnly = argc > 1 && std::string_view(argv[1]) == "queries";
  const int players = argc > 1 && !queriesOnly ? std::atoi(argv[1]) : 3000;
  const auto dir = std::filesystem::temp_directory_path() / ("collector_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int cpu = std::thread::hardware_concurrency() > 1 ? 1 : -1;
  LoadOptions load;
  load.token = "bench";
  load.players = players;
  load.threads = 4;

  const auto sqliteFile = [&](const char* run) { return dir / (std::string(run) + ".sqlite3"); };
  const auto sqliteArgs = [&](const char* run) {
    return std::vector<std::string>{"--rate", "0", "--db", sqliteFile(run).string()};
  };
  std::printf("collector_bench: %s\n", LoadAverage().c_str());
  if (!queriesOnly)
    Runs("SQLite", sqliteArgs, load, cpu, [&](const char* run) {
      std::string error;
      auto sink = SqliteSink::Open(sqliteFile(run), error);
      return sink ? static_cast<long long>(sink->CountEvents(error)) : -1LL;
    });

  if (!LocalClickHouse::Installed()) {
    std::printf("ClickHouse: clickhouse-server is not installed; its figures are skipped\n");
  } else {
    LocalClickHouse server(dir / "clickhouse");
    std::string error;
    if (!server.Start(error)) {
      std::printf("ClickHouse: %s\n", error.c_str());
    } else {
      const auto clickhouseArgs = [&](const char* run) {
        return std::vector<std::string>{"--rate", "0", "--clickhouse", server.url(), "--clickhouse-database", run};
      };
      if (!queriesOnly)
        Runs("ClickHouse", clickhouseArgs, load, cpu, [&](const char* run) {
          auto sink = ClickHouseSink::Open(server.url(), run, error);
          return sink ? static_cast<long long>(sink->CountEvents(error)) : -1LL;
        });
      if (auto sink = ClickHouseSink::Open(server.url(), "queries", error)) DashboardQueries(*sink);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
