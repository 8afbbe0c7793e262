// Sheet construction from a 100,000-cell feed served from memory, beside a bare pugixml parse of
// the same bytes (goal: at most 2x), and GetCell lookups per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "bench/BenchSupport.h"
#include "engine/Culture.h"
#include "engine/Log.h"
#include "game/designdata/Sheet.h"
#include "plugins/sheets/FeedWriter.h"
#include "plugins/sheets/SheetsService.h"

namespace {

using namespace flycar;

// Times the building of a Sheet against a plain XML parse and measures how fast its cells are
// read. Each path draws on the one string held by Feed(), so both parses see identical bytes.
// Google Benchmark runs the registered cases first; main then times the same two functions itself,
// because the ratio needs both medians in one place.
constexpr int kColumns = 10;
constexpr int kRows = 10'000;  // header included: 100,000 cells

// The feed is built on the first call and kept for the whole process, so later calls cost only a
// reference.
const std::string& Feed() {
  static const std::string feed = [] {
    std::vector<sheets::CellEntry> cells;
    cells.reserve(kColumns * kRows);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        cells.push_back(sheets::Cell(r, c, r == 1 ? "Column " + std::to_string(c)
                                                  : "value " + std::to_string(r * 31 + c)));
    return sheets::WriteCellFeed(cells);
  }();
  return feed;
}

std::shared_ptr<sheets::SpreadsheetsService> Service() {
  return sheets::SpreadsheetsService::Create(
      "Bench", [](const std::string&, const std::string&) { return Feed(); });
}

void BarePugixmlParse() {
  pugi::xml_document document;
  // load_buffer parses a private copy, which leaves the shared feed intact for the next run.
  const auto result = document.load_buffer(Feed().data(), Feed().size());
  benchmark::DoNotOptimize(result.status);
  benchmark::DoNotOptimize(document.first_child());
}

// The query sits inside the timed call, so a measurement covers fetching and reading the feed as
// well as filling the Sheet.
std::unique_ptr<Sheet> BuildSheet(const sheets::SpreadsheetsService& service) {
  return std::make_unique<Sheet>("Bench", service.QueryCellFeed("memory://cells"));
}

void BM_BarePugixmlParse(benchmark::State& state) {
  for (auto _ : state) BarePugixmlParse();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Feed().size()));
}
BENCHMARK(BM_BarePugixmlParse)->Unit(benchmark::kMillisecond);

void BM_SheetConstruction(benchmark::State& state) {
  auto service = Service();
  for (auto _ : state) benchmark::DoNotOptimize(BuildSheet(*service));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Feed().size()));
}
BENCHMARK(BM_SheetConstruction)->Unit(benchmark::kMillisecond);

void BM_GetCell(benchmark::State& state) {
  auto sheet = BuildSheet(*Service());
  int row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sheet->GetCell(row, "Column 7"));
    // Wraps from 9,998 to 0: the header is not counted among the 9,999 rows looked up.
    row = (row + 1) % (kRows - 1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetCell);

// Median wall time of a call, in milliseconds.
template <class F>
double MedianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 21 runs this is index 10, the middle one, so a single slow first run cannot shift the
  // result. An even count gives the upper of the two middle values; runs must be at least 1.
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderr(false);
  Culture::SetCurrent("en_US");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  auto service = Service();
  const double bare = MedianMs(21, BarePugixmlParse);
  const double sheet = MedianMs(21, [&] { benchmark::DoNotOptimize(BuildSheet(*service)); });
  const auto built = BuildSheet(*service);
  constexpr int kLookups = 1'000'000;
  const double lookupMs = MedianMs(5, [&] {
    for (int i = 0; i < kLookups; ++i) benchmark::DoNotOptimize(built->GetCell(i % (kRows - 1), "Column 7"));
  });
  std::printf("\nsheet_bench: %d cells, %.1f MiB feed\n", kColumns * kRows, Feed().size() / 1048576.0);
  std::printf("  bare pugixml parse   %8.2f ms\n", bare);
  std::printf("  Sheet construction   %8.2f ms\n", sheet);
  std::printf("  ratio                %8.2f x (goal <= 2.00 x)\n", sheet / bare);
  // lookupMs covers a million lookups, so 50 ms would print 20,000,000 per second.
  std::printf("  GetCell lookups      %8.0f per second\n", kLookups / (lookupMs / 1000.0));
  std::printf("  %s\n", bench::LoadAverage().c_str());
  benchmark::Shutdown();
  return 0;
}
