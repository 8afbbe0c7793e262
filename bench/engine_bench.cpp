// Engine core costs beside bare baselines over the same objects:
//  - dispatch of 10,000 components' Update per frame vs a plain virtual-call loop,
//  - 10,000 routine resumptions per frame vs bare coroutine resumes,
//  - settings-store write latency (p50/p99) vs a raw SQLite upsert of the same row.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"

using namespace flycar;

namespace {

constexpr int kObjects = 10'000;

struct Counter : Component {
  int ticks = 0;
  void Update() override { ++ticks; }
};

struct Waiter : Component {
  int resumes = 0;
  Routine Loop() {
    for (;;) {
      co_await NextFrame();
      ++resumes;
    }
  }
};

void BM_WorldUpdateDispatch(benchmark::State& state) {
  World world;
  for (int i = 0; i < kObjects; ++i) world.CreateNode("n").AddComponent<Counter>();
  world.Step(1.0f / 60.0f);
  for (auto _ : state) world.Step(1.0f / 60.0f);
}

// The same components, laid out as the world lays them out, called through a bare virtual loop.
void BM_PlainVirtualLoop(benchmark::State& state) {
  World world;
  std::vector<Component*> objects;
  for (int i = 0; i < kObjects; ++i) objects.push_back(&world.CreateNode("n").AddComponent<Counter>());
  for (auto _ : state) {
    for (Component* o : objects) o->Update();
    benchmark::ClobberMemory();
  }
}

void BM_WorldRoutineResume(benchmark::State& state) {
  World world;
  for (int i = 0; i < kObjects; ++i) {
    auto& w = world.CreateNode("n").AddComponent<Waiter>();
    w.StartRoutine("loop", w.Loop());
  }
  world.Step(1.0f / 60.0f);
  for (auto _ : state) world.Step(1.0f / 60.0f);
}

// The same routines on the same components, resumed bare (no scheduler in between).
void BM_BareCoroutineResume(benchmark::State& state) {
  World world;
  std::vector<Routine> routines;
  for (int i = 0; i < kObjects; ++i) {
    auto& w = world.CreateNode("n").AddComponent<Waiter>();
    routines.push_back(w.Loop());
    routines.back().Begin();
  }
  for (auto _ : state) {
    for (auto& r : routines) r.handle().resume();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_WorldUpdateDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldRoutineResume)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCoroutineResume)->Unit(benchmark::kMicrosecond);

// Keeps the per-iteration time of each benchmark for the ratios printed at the end.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> perIteration;  // nanoseconds
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.iterations > 0) perIteration[r.benchmark_name()] = r.real_accumulated_time * 1e9 / r.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
};

struct Percentiles {
  double p50, p99;
};
Percentiles Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

void SettingsLatency() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("flycar-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "store");
  constexpr int kWrites = 1500;
  using Clock = std::chrono::steady_clock;

  // The store and two raw SQLite upserts are open side by side and written one after the other,
  // write by write, so a slow disk sync falls on all alike and the ratio compares the same work.
  // One raw upsert keeps the store's guarantee (the commit copied into the main file before it
  // returns), the other is committed to the write-ahead log only.
  struct RawUpsert {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    bool intoMainFile = false;
    std::vector<double> times;
  };
  auto openRaw = [](const fs::path& file, bool intoMainFile) {
    RawUpsert r;
    r.intoMainFile = intoMainFile;
    sqlite3_open(file.c_str(), &r.db);
    sqlite3_exec(r.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(r.db,
                 "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, int_value INTEGER,"
                 " text_value TEXT) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(r.db,
                       "INSERT INTO settings(key, type, int_value, text_value) VALUES(?1, 0, ?2, NULL) "
                       "ON CONFLICT(key) DO UPDATE SET type = 0, int_value = ?2, text_value = NULL",
                       -1, &r.st, nullptr);
    return r;
  };
  auto writeRaw = [](RawUpsert& r, int i) {
    const auto t0 = Clock::now();
    sqlite3_bind_text(r.st, 1, "VireoTotal_Money", -1, SQLITE_STATIC);
    sqlite3_bind_int(r.st, 2, i);
    sqlite3_step(r.st);
    sqlite3_reset(r.st);
    if (r.intoMainFile) sqlite3_wal_checkpoint_v2(r.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    r.times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  };
  std::vector<double> store;
  SettingsStore s;
  s.Open(dir / "store");
  RawUpsert raw = openRaw(dir / "raw.sqlite3", true);
  RawUpsert walOnly = openRaw(dir / "wal-only.sqlite3", false);
  for (int i = 0; i < kWrites; ++i) {
    const auto t0 = Clock::now();
    s.SetInt("VireoTotal_Money", i);
    store.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    writeRaw(raw, i);
    writeRaw(walOnly, i);
  }
  for (RawUpsert* r : {&raw, &walOnly}) {
    sqlite3_finalize(r->st);
    sqlite3_close(r->db);
  }
  s.Close();
  fs::remove_all(dir);
  const auto a = Of(store), r = Of(raw.times), w = Of(walOnly.times);
  std::printf("settings write     p50 %8.1f us  p99 %8.1f us  (%d writes, in the main file when it returns)\n", a.p50,
              a.p99, kWrites);
  std::printf("raw sqlite upsert  p50 %8.1f us  p99 %8.1f us  (the same, upsert + checkpoint, interleaved)\n", r.p50,
              r.p99);
  std::printf("raw, log only      p50 %8.1f us  p99 %8.1f us  (a damaged log can drop it)\n", w.p50, w.p99);
  std::printf("store / raw        p50 %8.2fx    p99 %8.2fx   (goal <= 1.2x)\n", a.p50 / r.p50, a.p99 / r.p99);
}

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("engine_bench");
  Log::SetLevel(Log::Level::Warning);
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto& t = collector.perIteration;
  std::printf("\n== engine figures (%d objects)\n", kObjects);
  if (t.count("BM_WorldUpdateDispatch") && t.count("BM_PlainVirtualLoop"))
    std::printf("update dispatch    %8.1f us/frame vs plain loop %8.1f us: %5.2fx (goal <= 3x)\n",
                t["BM_WorldUpdateDispatch"] / 1e3, t["BM_PlainVirtualLoop"] / 1e3,
                t["BM_WorldUpdateDispatch"] / t["BM_PlainVirtualLoop"]);
  if (t.count("BM_WorldRoutineResume") && t.count("BM_BareCoroutineResume"))
    std::printf("routine resumption %8.1f us/frame vs bare resume %7.1f us: %5.2fx (goal <= 2x)\n",
                t["BM_WorldRoutineResume"] / 1e3, t["BM_BareCoroutineResume"] / 1e3,
                t["BM_WorldRoutineResume"] / t["BM_BareCoroutineResume"]);
  SettingsLatency();
  return 0;
}
