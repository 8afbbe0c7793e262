// The collector under simulated players: events per second stored by a collector pinned to one
// core, the batch round-trip percentiles, and the count after a kill -9 in the middle of the
// load (nothing lost, nothing counted twice). Prints its figures; checks nothing.
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "tools/collector-load/CollectorProcess.h"
#include "tools/collector-load/LoadGenerator.h"
#include "tools/collector/SqliteSink.h"

namespace {

using namespace flycar::tools;

void Print(const char* what, const LoadResult& r) {
  std::printf("%-28s %9.0f events/s  %8llu lines  p50 %6.2f ms  p99 %6.2f ms  retries %llu  resent %llu\n", what,
              static_cast<double>(r.lines) / r.seconds, static_cast<unsigned long long>(r.lines),
              Percentile(r.latencyMs, 50), Percentile(r.latencyMs, 99), static_cast<unsigned long long>(r.retries),
              static_cast<unsigned long long>(r.resent));
}

std::int64_t Count(const std::filesystem::path& db) {
  std::string error;
  auto sink = SqliteSink::Open(db, error);
  return sink ? sink->CountEvents(error) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int players = argc > 1 ? std::atoi(argv[1]) : 3000;
  const auto dir = std::filesystem::temp_directory_path() / ("collector_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int cpu = static_cast<int>(std::thread::hardware_concurrency()) > 1 ? 1 : -1;

  LoadOptions load;
  load.token = "bench";
  load.players = players;
  load.threads = 4;
  {
    CollectorProcess collector(COLLECTOR_PROGRAM, {"--db", (dir / "steady.sqlite3").string(), "--rate", "0"},
                               load.token, cpu);
    if (!collector.Start()) return std::fprintf(stderr, "collector_bench: the collector did not start\n"), 1;
    load.port = collector.port();
    const LoadResult r = RunLoad(load);
    collector.Stop();
    Print("SQLite, one core, 4 senders", r);
    const std::int64_t stored = Count(dir / "steady.sqlite3");
    std::printf("%-28s stored %lld of %llu distinct lines, %llu duplicates dropped\n", "", static_cast<long long>(stored),
                static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.duplicates));
  }
  {
    CollectorProcess collector(COLLECTOR_PROGRAM, {"--db", (dir / "killed.sqlite3").string(), "--rate", "0"},
                               load.token, cpu);
    if (!collector.Start()) return 1;
    load.port = collector.port();
    load.seed = 2;
    LoadResult r;
    std::thread players([&] { r = RunLoad(load); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    collector.Kill();
    const bool restarted = collector.Start();
    players.join();
    collector.Stop();
    Print("SQLite, kill -9 at 0.5 s", r);
    const long long stored = Count(dir / "killed.sqlite3");
    const long long lines = static_cast<long long>(r.lines);
    std::printf("%-28s restarted %s; lost %lld, counted twice %lld (stored %lld of %lld)\n", "",
                restarted ? "yes" : "NO", lines - std::max(stored, 0LL), std::max(0LL, stored - lines), stored, lines);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
