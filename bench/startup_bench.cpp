// From launch to the menu: runs `flycar` (headless at real-time pace, or with --window in a window,
// for example under xvfb-run) against the demo design data served by an in-process sheet server,
// and prints the wall time from process start to the first frame of "Splash", beside the floor
// the start-up sequence sets: the earliest hand-over is 1.5 s after the scene starts, and the menu
// is asked for 0.5 s after the sync, so it cannot come before 2.0 s. Then the menu's frame cost
// headless (p50, p99), in process.
// Where there is a display ($DISPLAY, for example under xvfb-run), the windowed start beside a bare
// SDL2 + OpenGL window of the same size and context (bench/bare_window), in interleaved launches,
// medians: exec to the first frame shown, and a whole `--scene Main --frames 1` run against the
// bare window's whole run; then the peak memory (the children's maximum resident set) of a windowed
// level run, started directly and reached through the menu.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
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

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Launch to the menu (five runs) and the menu's frame cost; false if a launch did not reach the menu.
bool LaunchFigures(const std::filesystem::path& exe, const std::filesystem::path& dir, const std::string& origin,
                   bool windowed) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(LaunchToMenu(exe, dir / "run", origin, windowed));
  RegisterGame();
  const std::vector<double> frames = MenuFrames(dir / "menu");
  std::printf("startup_bench (%s, demo sheet server on %s)\n", windowed ? "window" : "headless --realtime",
              origin.c_str());
  for (std::size_t i = 0; i < runs.size(); ++i)
    std::printf("  launch to the menu's first frame, run %zu: %6.3f s\n", i + 1, runs[i]);
  const double median = Median(runs);
  std::printf("  floor %.1f s (hand-over at 1.5 s, menu asked for 0.5 s after the sync); median %.3f s, %.3f s above "
              "(goal <= 0.3 s)\n",
              kFloorSeconds, median, median - kFloorSeconds);
  std::printf("  menu frame headless: p50 %.3f ms  p99 %.3f ms (goal <= 2 ms)\n", Percentile(frames, 0.5),
              Percentile(frames, 0.99));
  std::printf("  %s\n", bench::LoadAverage().c_str());
  return std::all_of(runs.begin(), runs.end(), [](double s) { return s > 0.0; });
}

extern "C" char** environ;

// One child process: the seconds from its spawn to its first output line holding `mark` (negative
// if none came), to its exit, and its peak resident memory.
struct Launch {
  double markS = -1.0, exitS = -1.0, peakMiB = 0.0;
  bool ok = false;
};

Launch Spawn(const std::vector<std::string>& args, const std::string& mark) {
  Launch r;
  int out[2];
  if (pipe(out) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return r;
  }
  FILE* in = fdopen(out[0], "r");
  char line[2048];
  while (in && std::fgets(line, sizeof line, in))
    if (r.markS < 0.0 && std::strstr(line, mark.c_str()))
      r.markS = std::chrono::duration<double>(Clock::now() - start).count();
  if (in) std::fclose(in);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.exitS = std::chrono::duration<double>(Clock::now() - start).count();
  r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// A player's data folder and deployment in `dir` for `exe`: the first-install defaults ran and the
// controls card was seen. The command line to start that game, or empty if a setting failed.
std::vector<std::string> PlayerCommand(const std::filesystem::path& exe, const std::filesystem::path& dir,
                                       const std::string& origin) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string data = (dir / "data").string();
  std::ofstream(dir / "deployment.toml") << "feedHost = \"" << origin << "\"\ncatalogueSpreadsheetId = \"demo\"\n";
  const std::pair<const char*, const char*> settings[] = {{"FirstTimeInstall", "123456"}, {"CarLock0", "1"},
                                                           {"ControlsCardSeen", "1"}};
  for (const auto& [key, value] : settings)
    if (!Spawn({exe.string(), "settings", "set", key, value, "--data-dir", data}, "").ok) return {};
  return {exe.string(), "--data-dir", data, "--deployment", (dir / "deployment.toml").string()};
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The windowed start against the bare window; false if a launch failed. With a second build
// (`against`), its launches are interleaved with these and its medians printed beside.
bool WindowedStart(const std::vector<std::string>& game, const std::vector<std::string>& against) {
  const std::string bare = BARE_WINDOW_PROGRAM;
  constexpr int kRuns = 5;
  struct Runs {
    std::vector<double> first, whole;
  };
  std::vector<double> bareFirst, bareWhole, barePeak;
  Runs mine, other;
  bool ok = true;
  auto launch = [&](const std::vector<std::string>& command, Runs& runs) {
    const Launch g = Spawn(With(command, {"--frames", "1", "--stats"}), "first frame shown");
    const Launch m = Spawn(With(command, {"--scene", "Main", "--frames", "1"}), "");
    ok = ok && g.ok && m.ok && g.markS > 0.0;
    runs.first.push_back(g.markS);
    runs.whole.push_back(m.exitS);
  };
  for (int i = 0; i < kRuns; ++i) {  // interleaved, so a change of load touches each alike
    const Launch b = Spawn({bare}, "first frame shown");
    ok = ok && b.ok && b.markS > 0.0;
    bareFirst.push_back(b.markS);
    bareWhole.push_back(b.exitS);
    barePeak.push_back(b.peakMiB);
    if (!against.empty()) launch(against, other);
    launch(game, mine);
  }
  std::printf("windowed start (%d interleaved launches each, medians; LP_NUM_THREADS=%s)\n", kRuns,
              std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "unset");
  const double bf = Median(bareFirst), bw = Median(bareWhole), gf = Median(mine.first), mw = Median(mine.whole);
  std::printf("  bare SDL2 + OpenGL window: first frame %.3f s, whole run %.3f s, peak %.1f MiB\n", bf, bw,
              Median(barePeak));
  std::printf("  flycar exec to the first frame      %.3f s = %.2f x the bare window's (goal <= 1.5 x)\n", gf, gf / bf);
  std::printf("  flycar --scene Main --frames 1 run  %.3f s = %.2f x the bare window's run (goal <= 2.5 x)\n", mw,
              mw / bw);
  if (!against.empty()) {
    const double of = Median(other.first), ow = Median(other.whole);
    std::printf("  against %s, interleaved: first frame %.3f s = %.2f x, --scene Main run %.3f s = %.2f x\n",
                against[0].c_str(), of, of / bf, ow, ow / bw);
    std::printf("  each first frame, this build / the other:");
    for (int i = 0; i < kRuns; ++i) std::printf(" %.3f/%.3f", mine.first[static_cast<std::size_t>(i)],
                                                other.first[static_cast<std::size_t>(i)]);
    std::printf("\n");
  }
  std::printf("  %s\n", bench::LoadAverage().c_str());
  return ok;
}

// The level's peak memory, windowed: 300 frames of the level, started directly, and after the
// menu (the play button, car 0, the countdown mode), 300 frames in; `runs` launches of each.
// With a second build (`against`), its launches are interleaved with these, so a change of load
// touches both alike, and its medians are printed beside. False if a launch failed.
bool LevelMemory(const std::vector<std::string>& game, const std::vector<std::string>& against,
                 const std::filesystem::path& dir, int runs) {
  std::ofstream(dir / "menu.txt") << "wait 2.6\nclick BT_Play_Click\nwait 0.3\nclick Choose_Car_Next_Click\nwait 0.5\n"
                                     "click ModeClick1\nwait 1.5\nframes 300\nquit\n";
  const std::string script = (dir / "menu.txt").string();
  struct Peaks {
    std::vector<double> direct, menu;
  };
  bool ok = true;
  auto measure = [&](const std::vector<std::string>& command, Peaks& peaks) {
    const Launch d = Spawn(With(command, {"--scene", "Main", "--frames", "300"}), "");
    const Launch v = Spawn(With(command, {"--script", script}), "scene 'Main' loaded");
    ok = ok && d.ok && v.ok && v.markS > 0.0;
    peaks.direct.push_back(d.peakMiB);
    peaks.menu.push_back(v.peakMiB);
  };
  Peaks mine, other;
  for (int i = 0; i < runs; ++i) {
    if (!against.empty()) measure(against, other);
    measure(game, mine);
  }
  std::printf("level peak resident memory, windowed (medians of %d): started directly %.1f MiB, through the menu "
              "%.1f MiB (goal <= 140 MiB)\n",
              runs, Median(mine.direct), Median(mine.menu));
  if (!against.empty()) {
    std::printf("  against %s, interleaved: started directly %.1f MiB, through the menu %.1f MiB\n", against[0].c_str(),
                Median(other.direct), Median(other.menu));
    std::printf("  each run, this build / the other, directly:");
    for (int i = 0; i < runs; ++i) std::printf(" %.1f/%.1f", mine.direct[i], other.direct[i]);
    std::printf("; through the menu:");
    for (int i = 0; i < runs; ++i) std::printf(" %.1f/%.1f", mine.menu[i], other.menu[i]);
    std::printf("\n");
  }
  std::printf("  %s\n", bench::LoadAverage().c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // The options, as --help prints them.
  bool windowed = false, menuRuns = true, startRuns = true;
  int memoryRuns = 3;
  std::filesystem::path exe = std::filesystem::path(FLYCAR_BINARY_DIR) / "app" / "flycar", against;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--window") windowed = true;
    else if (arg == "--no-menu") menuRuns = false;
    else if (arg == "--memory") menuRuns = startRuns = false;
    else if (arg == "--runs" && i + 1 < argc) memoryRuns = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--game" && i + 1 < argc) exe = std::filesystem::absolute(argv[++i]);
    else if (arg == "--against" && i + 1 < argc) against = std::filesystem::absolute(argv[++i]);
    else {
      std::printf("%s",
                  "startup_bench [--window] [--no-menu | --memory] [--runs N] [--game PATH] [--against PATH]\n"
                  "  --window        launch to the menu in a window (else headless at real-time pace)\n"
                  "  --no-menu       only the windowed start and the level's memory\n"
                  "  --memory        only the level's memory\n"
                  "  --runs N        launches of each memory row (3)\n"
                  "  --game PATH     the build of the game to measure (this tree's by default)\n"
                  "  --against PATH  a second build whose windowed start and memory rows run interleaved\n"
                  "                  with these, its medians printed beside\n");
      return arg == "--help" ? 0 : 2;
    }
  }
  Log::SetStderr(false);
  const std::filesystem::path source = FLYCAR_SOURCE_DIR;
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
  const bool launched = !menuRuns || LaunchFigures(exe, dir, server.origin(), windowed);
  std::fflush(stdout);
  const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  bool started = true;
  if (display) {
    const std::vector<std::string> game = PlayerCommand(exe, dir / "windowed", server.origin());
    const std::vector<std::string> other =
        against.empty() ? std::vector<std::string>{} : PlayerCommand(against, dir / "against", server.origin());
    started = !game.empty() && (against.empty() || !other.empty());
    if (started && startRuns) started = WindowedStart(game, other);
    std::fflush(stdout);
    started = started && LevelMemory(game, other, dir / "windowed", memoryRuns);
  }
  if (!display) std::printf("windowed start and level memory skipped: no display (run under xvfb-run)\n");
  server.Stop();
  serving.join();
  std::filesystem::remove_all(dir);
  if (!started) std::printf("startup_bench: a windowed launch failed\n");
  return started && launched ? 0 : 1;
}
