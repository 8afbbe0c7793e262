// The soak run: the real game, headless, from the start-up scene on, driven for a given time by
// an autopilot that drives, steers, boosts, flies, crashes and takes every way on that the
// level offers (continue, drive on, restart). Prints the resident memory at the start and the
// end, frame time percentiles, what the autopilot did, and every error line the game wrote.
// With --hostile-ads the ads come from an HTTP server on this machine whose inventory holds 24
// interstitials and 24 rewarded videos of 4096 × 4096 pictures each. Every 25 s of driving the
// autopilot goes home to the menu and back into a level, so the menu's scenes are built and torn
// down well over 100 times an hour.
//   soak --minutes N [--data-dir DIR] [--seed N] [--content DEMO-FOLDER] [--hostile-ads]
#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

#include <unistd.h>

#include "bench/BenchSupport.h"
#include "engine/Application.h"
#include "engine/GameLoop.h"

#include <glm/glm.hpp>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Ui.h"
#include "game/Game.h"
#include "game/deployment/Deployment.h"
#include "tools/sheet-server/SheetServer.h"

#include <httplib.h>

#include "bench/HostileAds.h"

#include <thread>

using namespace flycar;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A memory figure of this process in KiB: "VmRSS" resident in all, "RssAnon" the part that is
// the process's own memory (heap, stacks), "RssFile" the part that is mapped files (code pages
// of the game and its libraries, touched as new paths of the game first run).
long StatusKiB(std::string_view field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::atol(line.c_str() + field.size() + 1);
  return 0;
}
long ResidentKiB() { return StatusKiB("VmRSS"); }
// Bytes the allocator has handed out and not had back, in KiB: the heap the game holds, apart
// from the free pages the allocator keeps.
long HeapInUseKiB() {
#if defined(__GLIBC__)
  return static_cast<long>(mallinfo2().uordblks / 1024);
#else
  return 0;
#endif
}

// Frame times in logarithmic buckets (0.5 % wide, 1 µs to 100 s): a fixed few kilobytes however
// long the run, so the run's own bookkeeping does not show as growth of the game's memory.
class FrameTimes {
 public:
  void Add(double ms) {
    const double us = std::max(ms * 1000.0, 1.0);
    const auto bucket = static_cast<std::size_t>(std::log(us) / std::log(kRatio));
    ++counts_[std::min(bucket, counts_.size() - 1)];
    ++total_;
    max_ = std::max(max_, ms);
  }
  // The frame time (ms) below which that share of frames lies (bucket's upper edge).
  double Percentile(double p) const {
    const auto wanted = static_cast<std::uint64_t>(p * static_cast<double>(total_));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      seen += counts_[i];
      if (seen > wanted) return std::min(std::pow(kRatio, static_cast<double>(i + 1)) / 1000.0, max_);
    }
    return max_;
  }
  std::uint64_t Count() const { return total_; }
  double Max() const { return max_; }

 private:
  static constexpr double kRatio = 1.005;
  std::array<std::uint64_t, 3700> counts_{};  // 1.005^3700 µs is about 100 s
  std::uint64_t total_ = 0;
  double max_ = 0.0;
};

// Clicks the named button when its node is active and the button can be used.
bool ClickIfShown(World& world, const char* name) {
  Node* node = world.Find(name);
  if (!node || !node->ActiveInHierarchy()) return false;
  Button* button = node->GetComponent<Button>();
  return button && button->Click();
}

bool Shown(World& world, const char* name) {
  Node* node = world.Find(name);
  return node && node->ActiveInHierarchy();
}

// What the autopilot does each frame, in this order: the level's panels, the menu, a car stuck
// against something, then the keys (throttle, steering, boost, flight). `done` counts what it did.
class Autopilot {
 public:
  explicit Autopilot(std::uint64_t seed) : random_(static_cast<std::uint32_t>(seed)) {}
  std::map<std::string, int> done;  // what the autopilot did, by kind

  void Drive(World& world, double now, std::uint64_t frame) {
    // A full-screen ad is closed as a player closes it, once its close button shows.
    if (ClickIfShown(world, "AdClose")) ++done["closed a full-screen ad"];
    const bool panel = TakePanels(world, now);
    if (!panel) GoHomeNowAndThen(world, now);
    ClickMenu(world, now);
    if (!panel) panelSince_ = -1.0;
    Unstick(world, now, panel);
    PressKeys(now, frame);
  }

 private:
  // The level's panels: take the way on, or restart when it does not lead on. Whether one shows.
  bool TakePanels(World& world, double now) {
    static constexpr const char* kPanels[][3] = {{"Crash", "CrashContinue", "crash, continued"},
                                                 {"timesUpCanvas", "TimerContinue", "time up, continued"},
                                                 {"lowFuleCanvas", "FuelContinue", "fuel out, continued"}};
    bool panel = false;
    for (const auto& p : kPanels) {
      if (!Shown(world, p[0])) continue;
      panel = true;
      if (panelSince_ < 0.0) {
        panelSince_ = now;
        // Every fifth end goes home to the menu instead; the others take the way on.
        if (++ends_ % 5 == 0 && ClickIfShown(world, "homeClick")) ++done["home to the menu"];
        else if (ClickIfShown(world, p[1])) ++done[p[2]];
      } else if (now - panelSince_ > 8.0 && ClickIfShown(world, "restartClick")) {
        ++done["restart after a continue that did not lead on"];
        panelSince_ = -1.0;
      }
    }
    if (Shown(world, "UnlockCarCanvas") && ClickIfShown(world, "CarContinue")) ++done["unlock offer, drove on"];
    return panel;
  }

  // After 25 s of driving, pause and go home to the menu (the menu takes it back into a level).
  void GoHomeNowAndThen(World& world, double now) {
    if (!Shown(world, "Main Camera")) {
      levelSince_ = -1.0;
      return;
    }
    if (levelSince_ < 0.0) levelSince_ = now;
    if (now - levelSince_ < 25.0) return;
    if (!Shown(world, "homeClick")) {
      Input::InjectKey(Key::P, true);
      world.Step(1.0f / 60.0f);
      Input::InjectKey(Key::P, false);
      world.Step(1.0f / 60.0f);
    }
    if (ClickIfShown(world, "homeClick")) ++done["home to the menu after 25 s"];
    levelSince_ = -1.0;
  }

  // The menu: play, take the car shown (or the next one while it is locked), then a mode.
  void ClickMenu(World& world, double now) {
    if (now < nextMenuClick_) return;
    const char* mode = (menuRounds_++ % 2) ? "ModeClick1" : "ModeClick2";
    for (const char* name : {mode, "Choose_Car_Next_Click", "BT_Play_Click"})
      if (ClickIfShown(world, name)) {
        ++done[std::string("menu ") + name];
        nextMenuClick_ = now + 1.0;
        break;
      }
  }

  // A car that has not moved for a while backs off; one stuck for long restarts the level.
  void Unstick(World& world, double now, bool panel) {
    Node* car = nullptr;
    for (const char* name : {"fly_car_1", "fly_car_2", "fly_car_3"})
      if ((car = world.Find(name))) break;
    if (car && glm::distance(car->position(), lastPlace_) > 3.0f) {
      lastPlace_ = car->position();
      placeSince_ = now;
    }
    if (!panel && car && now - placeSince_ > 6.0 && reverseUntil_ < now) {
      reverseUntil_ = now + 2.0;
      ++done["backed off a wall"];
    }
    if (!panel && car && now - placeSince_ > 40.0) {
      Input::InjectKey(Key::P, true);
      world.Step(1.0f / 60.0f);
      Input::InjectKey(Key::P, false);
      world.Step(1.0f / 60.0f);
      if (ClickIfShown(world, "restartClick")) ++done["restart when stuck"];
      placeSince_ = now;
    }
  }

  // Driving: full throttle, steering now and then (into walls too), boost, flight.
  void PressKeys(double now, std::uint64_t frame) {
    const bool reversing = now < reverseUntil_;
    Input::InjectKey(Key::Up, !reversing);
    Input::InjectKey(Key::Down, reversing);
    if (now >= nextSteer_) {
      if (steering_ != Key::None) Input::InjectKey(steering_, false);
      const int pick = std::uniform_int_distribution<int>(0, 3)(random_);
      steering_ = pick == 0 ? Key::Left : pick == 1 ? Key::Right : Key::None;
      if (steering_ != Key::None) Input::InjectKey(steering_, true);
      nextSteer_ = now + std::uniform_real_distribution<double>(0.5, 4.0)(random_);
    }
    if (now >= nextBoost_) {
      Input::InjectKey(Key::Space, frame % 2 == 0);
      if (frame % 2 == 1) {
        ++done["boost"];
        nextBoost_ = now + std::uniform_real_distribution<double>(3.0, 10.0)(random_);
      }
    }
    if (now >= nextFly_) {
      Input::InjectKey(Key::F, frame % 2 == 0);
      if (frame % 2 == 1) {
        ++done["fly"];
        nextFly_ = now + std::uniform_real_distribution<double>(10.0, 30.0)(random_);
      }
    }
  }

  std::mt19937 random_;
  double panelSince_ = -1.0;  // game time a panel has been showing
  Key steering_ = Key::None;
  double nextSteer_ = 2.0, nextFly_ = 15.0, nextBoost_ = 5.0;
  glm::vec3 lastPlace_{0.0f};
  double placeSince_ = 0.0, reverseUntil_ = -1.0, nextMenuClick_ = 2.0, levelSince_ = -1.0;
  int menuRounds_ = 0, ends_ = 0;
};

// The memory figures: at the first scene, once warm (10 s of play), the peak and at the end.
struct Memory {
  long rssStart = 0, rssWarm = 0, rssEnd = 0, rssPeak = 0;
  long anonWarm = 0, anonEnd = 0, fileWarm = 0, fileEnd = 0, heapWarm = 0, heapEnd = 0;

  void Sample(bool warm) {
    const long rss = ResidentKiB();
    rssPeak = std::max(rssPeak, rss);
    if (rssWarm == 0 && warm) {
      rssWarm = rss;
      anonWarm = StatusKiB("RssAnon");
      fileWarm = StatusKiB("RssFile");
      heapWarm = HeapInUseKiB();
    }
  }
  void End() {
    rssEnd = ResidentKiB();
    anonEnd = StatusKiB("RssAnon");
    fileEnd = StatusKiB("RssFile");
    heapEnd = HeapInUseKiB();
    rssPeak = std::max(rssPeak, rssEnd);
  }
};

// Prints the run's figures; returns how many kinds of error line the game wrote.
int Report(double seconds, const FrameTimes& frameMs, const Memory& m, const std::map<std::string, int>& done,
           const std::map<std::string, int>& errors) {
  std::printf("== soak: %.1f minutes of play, %llu frames\n", seconds / 60.0,
              static_cast<unsigned long long>(frameMs.Count()));
  std::printf("game time played: %.1f hours (frames of 1/60 s, as fast as the machine runs them)\n",
              static_cast<double>(frameMs.Count()) / 60.0 / 3600.0);
  std::printf("RSS first scene %ld KiB, start (once warm) %ld KiB, end %ld KiB, peak %ld KiB\n", m.rssStart,
              m.rssWarm, m.rssEnd, m.rssPeak);
  if (m.rssWarm > 0)
    std::printf("RSS growth from the start to the end: %+.1f %% (goal <= 5 %%)\n",
                100.0 * static_cast<double>(m.rssEnd - m.rssWarm) / static_cast<double>(m.rssWarm));
  if (m.anonWarm > 0)
    std::printf("  of which own memory (RssAnon) %ld -> %ld KiB (%+.1f %%), mapped files (RssFile) %ld -> %ld KiB\n",
                m.anonWarm, m.anonEnd, 100.0 * static_cast<double>(m.anonEnd - m.anonWarm) / static_cast<double>(m.anonWarm),
                m.fileWarm, m.fileEnd);
  if (m.heapWarm > 0)
    std::printf("  heap in use %ld -> %ld KiB (%+.1f %%)\n", m.heapWarm, m.heapEnd,
                100.0 * static_cast<double>(m.heapEnd - m.heapWarm) / static_cast<double>(m.heapWarm));
  std::printf("frame time ms: p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", frameMs.Percentile(0.5),
              frameMs.Percentile(0.9), frameMs.Percentile(0.99), frameMs.Percentile(0.999), frameMs.Max());
  std::printf("autopilot:");
  for (const auto& [what, count] : done) std::printf(" %s %d;", what.c_str(), count);
  std::printf("\nerror and warning lines: %zu kinds\n", errors.size());
  int errorKinds = 0;
  for (const auto& [text, count] : errors) {
    std::printf("  %6d x %s\n", count, text.c_str());
    if (text.starts_with("error: ")) ++errorKinds;
  }
  return errorKinds;
}

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("soak");
  double minutes = 1.0;
  fs::path dataDir;
  fs::path content = fs::path(FLYCAR_SOURCE_DIR) / "content/demo";
  std::uint64_t seed = 1;
  bool hostileAds = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--hostile-ads") hostileAds = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--hostile-ads") {
      --i;
      continue;
    }
    if (flag == "--minutes") minutes = std::atof(argv[i + 1]);
    else if (flag == "--data-dir") dataDir = argv[i + 1];
    else if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--content") content = argv[i + 1];
  }
  if (minutes <= 0.0) {
    std::fprintf(stderr, "usage: soak --minutes N [--data-dir DIR] [--seed N]\n");
    return 2;
  }
  const bool ownDataDir = dataDir.empty();
  if (ownDataDir) dataDir = fs::temp_directory_path() / ("flycar-soak-" + std::to_string(getpid()));
  fs::create_directories(dataDir);
  Paths::SetDataDir(dataDir);
  Log::SetStderr(false);
  Log::StartCapture();
  SettingsStore store;
  store.Open(dataDir);
  Settings::Use(&store);
  Random::Seed(seed);
  // The design data comes from the demo sheet server on this machine, so the start-up sync and
  // the posters are real requests, but to nothing outside.
  Application::SetRecordOnly(true);
  Application::SetReachabilityOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  tools::SheetServerOptions serverOptions;
  serverOptions.dir = content;
  tools::SheetServer server(serverOptions);
  std::string serverError;
  if (!server.Bind(serverError)) {
    std::fprintf(stderr, "soak: cannot start the sheet server on %s: %s\n", content.c_str(), serverError.c_str());
    return 1;
  }
  std::thread serving([&server] { server.Run(); });
  // The hostile inventory, published over HTTP as an ad server publishes it.
  httplib::Server adServer;
  std::thread adServing;
  int adPort = 0;
  if (hostileAds) {
    bench::WriteHostileAdFolder(dataDir / "hostile-ads", 24, true);
    adServer.set_mount_point("/", (dataDir / "hostile-ads").string());
    adPort = adServer.bind_to_any_port("127.0.0.1");
    adServing = std::thread([&adServer] { adServer.listen_after_bind(); });
  }
  Deployment deployment;
  if (hostileAds) deployment.adServer = "http://127.0.0.1:" + std::to_string(adPort) + "/";
  deployment.feedHost = deployment.promotionHost = "http://127.0.0.1:" + std::to_string(server.port());
  deployment.catalogueSpreadsheetId = deployment.promotionSpreadsheetId = "demo";
  Deployment::SetCurrent(deployment);
  Autopilot autopilot(seed);

  std::map<std::string, int> errors;  // error and warning lines by text, with their counts
  FrameTimes frameMs;
  Memory memory;
  const auto began = Clock::now();
  const auto until = began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60.0));
  {
    World world;
    RunOptions options;
    options.headless = true;
    InstallEngineSystems(world, options);
    RegisterGame();
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    if (!world.LoadSceneNow("Startup")) return 1;
    memory.rssStart = ResidentKiB();

    std::uint64_t frame = 0;
    double now = 0.0;
    std::string scene;
    for (; Clock::now() < until; ++frame) {
      const auto t0 = Clock::now();
      world.Step(1.0f / 60.0f);
      frameMs.Add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      now += 1.0 / 60.0;

      if (Scenes::Active() != scene) {
        scene = Scenes::Active();
        ++autopilot.done["scene " + scene + " loaded"];
        if (std::getenv("SOAK_DEBUG"))
          std::fprintf(stderr, "frame %llu scene %s heap %ld KiB\n", static_cast<unsigned long long>(frame), scene.c_str(),
                       HeapInUseKiB());
      }
      autopilot.Drive(world, now, frame);

      // The log: keep counts of warnings and errors, not the lines.
      for (const Log::Line& line : Log::Captured())
        if (line.level == Log::Level::Error || line.level == Log::Level::Warning)
          ++errors[std::string(line.level == Log::Level::Error ? "error: " : "warning: ") + line.text];
      Log::ClearCapture();
      if (frame % 600 == 0) {
        // The start figure is taken once the scenes have been built and played for 10 s, or with
        // the hostile ads for 2 minutes: the time the ad pictures' cache takes to fill to its cap.
        memory.Sample(Clock::now() - began >= std::chrono::seconds(hostileAds ? 120 : 10));
        if (std::getenv("SOAK_DEBUG")) {
          Node* car = world.Find("fly_car_1");
          std::fprintf(stderr, "frame %llu scale %.2f car %s z %.1f heap %ld KiB rss %ld KiB\n",
                       static_cast<unsigned long long>(frame), Time::scale, car ? "yes" : "no",
                       car ? car->position().z : 0.0f, HeapInUseKiB(), ResidentKiB());
        }
      }
    }
    memory.End();
    autopilot.done["frames"] = static_cast<int>(frame);
  }
  Settings::Use(nullptr);
  Log::StopCapture();
  server.Stop();
  serving.join();
  if (hostileAds) {
    adServer.stop();
    adServing.join();
  }
  if (ownDataDir) fs::remove_all(dataDir);

  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return Report(seconds, frameMs, memory, autopilot.done, errors) == 0 ? 0 : 1;
}
