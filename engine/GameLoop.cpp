#include "engine/GameLoop.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "engine/Application.h"
#include "engine/CurlLibrary.h"
#include "engine/FrameProfile.h"
#include "engine/Http.h"
#include "engine/HttpSystem.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Presentation.h"
#include "engine/Random.h"
#include "engine/Scenes.h"
#include "engine/Script.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/StateDump.h"
#include "engine/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Quality.h"
#include "engine/render/Render.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Window.h"
#include "engine/ui/Ui.h"

namespace flycar {

namespace {
RunOptions gRunOptions;
// Taken as the program starts (static initialisation), for the time to the first shown frame.
const auto gProgramStart = std::chrono::steady_clock::now();

// CPU time of the calling thread so far, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Figures for --stats: the frame's own work (wall clock and the main thread's CPU time) apart
// from the time spent handing the frame to the display, which waits for vsync or the rasteriser.
struct FrameStats {
  double workMs = 0.0, cpuMs = 0.0, swapMs = 0.0;
  std::uint64_t frames = 0;
};
}  // namespace

const RunOptions& CurrentRunOptions() { return gRunOptions; }

namespace {
int gFrameCap = 60;
}  // namespace

void SetFrameCap(int framesPerSecond) { gFrameCap = std::max(0, framesPerSecond); }
int FrameCap() { return gFrameCap; }

void InstallEngineSystems(World& world, const RunOptions& options) {
  // Each backend adds its system here (physics, input, interface, audio, rendering).
  world.AddSystem<HttpSystem>();
  PhysicsWorld::Install(world);
  InstallPresentationSystems(world, options.headless, options.stats);
}

namespace {

// The frame loop: steps the world until it quits or the frame limit is reached, taking the
// screenshots asked for, pacing the frames and logging the --stats figures. Returns 1 when a
// screenshot could not be saved, else 0.
int RunFrames(World& world, const RunOptions& options, ScriptRunner* script,
              std::vector<std::filesystem::path>& screenshots) {
  int status = 0;
  using Clock = std::chrono::steady_clock;
  // 60 frames a second, or one frame per frame time given.
  const auto kFramePeriod = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options.frameTime.value_or(1.0f / 60.0f)));
  auto last = Clock::now();
  auto paceDue = last;
  auto frameDue = last;  // the windowed frame cap's deadline
  auto statsSince = last;
  std::uint64_t frames = 0;
  FrameStats stats;
  FrameProfile::on = options.stats;
  FrameProfile::Clear();
  while (!world.quitRequested && (!options.frames || frames < *options.frames)) {
    const auto frameStart = Clock::now();
    const double cpuStart = options.stats ? ThreadCpuMs() : 0.0;
    float dt = options.frameTime.value_or(1.0f / 60.0f);
    if (!options.headless && !options.frameTime) {
      dt = std::chrono::duration<float>(frameStart - last).count();
      if (frames == 0) dt = 1.0f / 60.0f;
    }
    last = frameStart;
    world.Step(dt);
    ++frames;
    // A headless run with a script and no frame limit ends when the script has run out.
    if (script && options.headless && !options.frames && script->finished() && !world.quitRequested) {
      Log::Info("script finished after {} frames", frames);
      world.quitRequested = true;
    }
    const bool lastFrame = world.quitRequested || (options.frames && frames >= *options.frames);
    // Screenshots read the frame just drawn, before it is shown.
    for (const auto& file : screenshots)
      if (!Window::SaveScreenshot(file) && !options.headless) status = 1;
    screenshots.clear();
    if (lastFrame && !options.screenshotFile.empty() && !Window::SaveScreenshot(options.screenshotFile)) status = 1;
    // A swap put off from the last frame happened inside this frame's step: a wait, not work.
    const double swapInStepMs = Window::TakeSwapMs();
    const double workMs =
        std::max(0.0, std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count() - swapInStepMs);
    if (options.headless && options.realtime) {
      // Paced to the wall clock, so waits for the network see what a player would: frame N
      // ends no earlier than N / 60 s after the first (a late frame does not make the next short).
      paceDue += kFramePeriod;
      const auto now = Clock::now();
      if (now < paceDue) std::this_thread::sleep_until(paceDue);
      else paceDue = now;
    }
    // The windowed frame's period: the frame cap's, or the frame time given (a slow machine's).
    const auto period = options.frameTime ? kFramePeriod
                        : gFrameCap > 0
                            ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / gFrameCap))
                            : Clock::duration::zero();
    if (!options.headless) {
      // On a software rasteriser the frame is shown as the next one is drawn (see
      // Window::Present); the first is shown at once.
      if (frames == 1) Window::Swap();
      else Window::Present();
      // A frame with time to spare before its deadline is shown before the loop sleeps, so
      // putting the swap off only ever helps a late frame and adds no delay to one on time.
      if (period > Clock::duration::zero() && Clock::now() < frameDue + period) Window::ShowPending();
      const double swapMs = swapInStepMs + Window::TakeSwapMs();
      RecordFrameTimes(static_cast<float>(workMs), static_cast<float>(swapMs));
      if (options.stats) stats.swapMs += swapMs;
    }
    if (options.stats) {
      stats.workMs += workMs;
      stats.cpuMs += ThreadCpuMs() - cpuStart;
    }
    if (!options.headless) {
      if (options.stats && frames == 1)
        Log::Info("stats: first frame shown {:.3f} s after the start",
                  std::chrono::duration<double>(Clock::now() - gProgramStart).count());
      // The loop sleeps to the frame's deadline (without vsync, or where the display does not
      // wait, this alone keeps the pace); a late frame does not make the next short.
      if (period > Clock::duration::zero()) {
        frameDue += period;
        const auto now = Clock::now();
        if (now < frameDue) std::this_thread::sleep_until(frameDue);
        else frameDue = now;
      }
    }
    // The network library is loaded once the first frame is shown, on a worker: no transfer
    // starts before then (one that does loads it at once), and a run that ends with its first
    // frame does not load it at all.
    if (frames == 1 && !lastFrame) CurlLibrary::LoadSoon();
    if (options.stats) {
      ++stats.frames;
      if (Clock::now() - statsSince >= std::chrono::seconds(1) || lastFrame) {
        const auto& s = Render::LastStats();
        const double n = static_cast<double>(stats.frames);
        Log::Info("stats: over {} frames, a frame's work {:.2f} ms ({:.2f} ms CPU), waiting for the swap {:.2f} ms, "
                  "{} draw calls, {} triangles, {} interface draw calls",
                  stats.frames, stats.workMs / n, stats.cpuMs / n, stats.swapMs / n, s.drawCalls, s.triangles,
                  s.interfaceDrawCalls);
        auto part = [&](FrameProfile::Part p) { return FrameProfile::Milliseconds(p) / n; };
        Log::Info("stats: the work split: physics {:.2f} ms, game update {:.2f} ms, renderer {:.2f} ms, interface "
                  "{:.2f} ms, GL submission {:.2f} ms, the rest {:.2f} ms; swap wait {:.2f} ms",
                  part(FrameProfile::kPhysics), part(FrameProfile::kUpdate), part(FrameProfile::kRenderer),
                  part(FrameProfile::kInterface), part(FrameProfile::kSubmission),
                  std::max(0.0, stats.workMs / n - part(FrameProfile::kPhysics) - part(FrameProfile::kUpdate) -
                                    part(FrameProfile::kRenderer) - part(FrameProfile::kInterface) -
                                    part(FrameProfile::kSubmission)),
                  stats.swapMs / n);
        statsSince = Clock::now();
        stats = FrameStats{};
        FrameProfile::Clear();
      }
    }
  }
  Window::ShowPending();  // the last frame drawn
  return status;
}

// The state dump of the world with the settings store's values beside it.
bool WriteStateDump(World& world, const std::filesystem::path& file) {
  std::ofstream out(file);
  out << DumpWorldAndSettings(world).dump(2) << "\n";
  if (!out) {
    Log::Error("cannot write the state dump {}", file.string());
    return false;
  }
  return true;
}

}  // namespace

int RunGame(const RunOptions& options) {
  gRunOptions = options;
  if (!options.caFile.empty()) Http::SetCaFile(options.caFile);
  if (!options.dataDir.empty()) Paths::SetDataDir(options.dataDir);
  Log::OpenFile(Paths::StateDir());
  Log::Info("player data in {}; game content in {}", Paths::DataDir().string(),
            Paths::ContentDir().empty() ? "(none)" : Paths::ContentDir().string());
  SettingsStore store;
  store.Open(Paths::DataDir());
  Settings::Use(&store);
  Quality::ReadSetting();
  Random::Seed(options.seed);
  Application::SetRecordOnly(options.headless);
  if (options.offline) Application::SetReachabilityOverride(NetworkReachability::NotReachable);

  int status = 0;
  if (!options.headless && !Window::Open(static_cast<int>(Ui::kDesignWidth), static_cast<int>(Ui::kDesignHeight), "Flycar City")) {
    Log::Error("no window could be opened; run with --headless to play without one");
    Settings::Use(nullptr);
    return 1;
  }
  {
    World world;
    InstallEngineSystems(world, options);
    // The automation script is checked whole before the first frame.
    ScriptRunner* script = nullptr;
    std::vector<std::filesystem::path> screenshots;
    if (!options.scriptFile.empty()) {
      script = &world.AddSystem<ScriptRunner>();
      if (!script->Load(options.scriptFile)) {
        Settings::Use(nullptr);
        Window::Close();
        return 3;
      }
      script->onScreenshot = [&](const std::filesystem::path& file) { screenshots.push_back(file); };
    }
    if (!world.LoadSceneNow(options.scene)) {
      Settings::Use(nullptr);
      Window::Close();
      return 2;
    }
    status = RunFrames(world, options, script, screenshots);
    if (script && script->failed()) status = 3;
    if (!options.dumpStateFile.empty() && !WriteStateDump(world, options.dumpStateFile)) status = 1;
    if (options.quickExit) world.EndForExit();
  }
  Window::Close(options.quickExit);  // remembers its size in the settings
  Settings::Use(nullptr);
  return status;
}

}  // namespace flycar
