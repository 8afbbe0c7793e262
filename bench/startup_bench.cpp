// From launch to the menu: runs `flycar` (headless at real-time pace, or with --window in a window,
// for example under xvfb-run) against the demo design data served by an in-process sheet server,
// and prints the wall time from process start to the first frame of "Splash", beside the floor
// the start-up sequence sets: the earliest hand-over is 1.5 s after the scene starts, and the menu
// is asked for 0.5 s after the sync, so it cannot come before 2.0 s. Then the menu's frame cost
// headless (p50, p99), in process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Presentation.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"
#include "game/Game.h"
#include "tools/sheet-server/SheetServer.h"

using namespace flycar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kFloorSeconds = 2.0;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// Seconds from spawning the game to its log line of the menu's scene, or a negative number.
double LaunchToMenu(const std::filesystem::path& exe, const std::filesystem::path& dir, const std::string& origin,
                    bool windowed) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "deployment.toml") << "feedHost = \"" << origin << "\"\ncatalogueSpreadsheetId = \"demo\"\n";
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "'" + std::string.
  std::string command = "'";
  command += exe.string();
  command += "' ";
  command += windowed ? "" : "--headless --realtime ";
  command += "--frames 200 --data-dir '";
  command += dir.string();
  command += "' --deployment '";
  command += (dir / "deployment.toml").string();
  command += "' 2>&1";
  const auto start = Clock::now();
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1.0;
  double seconds = -1.0;
  char line[2048];
  while (std::fgets(line, sizeof line, out))
    if (seconds < 0.0 && std::string(line).find("scene 'Splash' loaded") != std::string::npos)
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
  pclose(out);
  return seconds;
}

// The menu scene's frame cost, headless.
std::vector<double> MenuFrames(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SettingsStore store;
  store.Open(dir);
  Settings::Use(&store);
  std::vector<double> ms;
  {
    World world;
    InstallPresentationSystems(world, true, false);
    if (!world.LoadSceneNow("Splash")) return ms;
    world.StepFrames(60);
    std::printf("  menu scene '%s': %zu root nodes\n", world.sceneName().c_str(), world.roots().size());
    for (int i = 0; i < 1200; ++i) {
      const auto t0 = Clock::now();
      world.Step(1.0f / 60.0f);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  Settings::Use(nullptr);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
  Log::SetStderr(false);
  const std::filesystem::path source = FLYCAR_SOURCE_DIR;
  const std::filesystem::path exe = std::filesystem::path(FLYCAR_BINARY_DIR) / "app" / "flycar";
  const auto dir = std::filesystem::temp_directory_path() / ("flycar-startup-bench-" + std::to_string(getpid()));

  tools::SheetServerOptions options;
  options.dir = source / "content" / "demo";
  tools::SheetServer server(options);
  std::string error;
  if (!server.Bind(error)) {
    std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
    return 1;
  }
  std::thread serving([&] { server.Run(); });
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(LaunchToMenu(exe, dir / "run", server.origin(), windowed));
  server.Stop();
  serving.join();

  RegisterGame();
  const std::vector<double> frames = MenuFrames(dir / "menu");
  std::filesystem::remove_all(dir);

  std::printf("startup_bench (%s, demo sheet server on %s)\n", windowed ? "window" : "headless --realtime",
              server.origin().c_str());
  for (std::size_t i = 0; i < runs.size(); ++i)
    std::printf("  launch to the menu's first frame, run %zu: %6.3f s\n", i + 1, runs[i]);
  std::vector<double> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::printf("  floor %.1f s (hand-over at 1.5 s, menu asked for 0.5 s after the sync); median %.3f s, %.3f s above "
              "(goal <= 0.3 s)\n",
              kFloorSeconds, median, median - kFloorSeconds);
  std::printf("  menu frame headless: p50 %.3f ms  p99 %.3f ms (goal <= 2 ms)\n", Percentile(frames, 0.5),
              Percentile(frames, 0.99));
  std::printf("  %s\n", bench::LoadAverage().c_str());
  return std::all_of(runs.begin(), runs.end(), [](double s) { return s > 0.0; }) ? 0 : 1;
}
