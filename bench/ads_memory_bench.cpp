// Memory and frame time of full-screen ads whose creatives are the largest pictures allowed: 24
// interstitials, each a different 4096 × 4096 JPEG of an ad folder, loaded and shown one after
// the other, headless or in a window with --window (run under xvfb-run for llvmpipe). Frames are
// paced at 60 Hz of real time, as a device runs them, so the ad worker has the time it would
// have. Prints the peak resident memory before and after, the ad pictures' bytes, the longest
// frame while a creative loads and while it appears (goals: ad pictures under 64 MiB; no frame
// over 33 ms).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/HostileAds.h"

#include "bench/BenchSupport.h"
#include "engine/GameLoop.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "plugins/ads/Ads.h"

using namespace flycar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSide = 4096;
constexpr int kInterstitials = 24;
constexpr double kFrame = 1.0 / 60.0;

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

double RssMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// An ad folder of 24 interstitials, each its own copy of the large picture.
void WriteFolder(const std::filesystem::path& dir) { bench::WriteHostileAdFolder(dir, kInterstitials); }

struct Runner {
  World& world;
  bool windowed;
  Clock::time_point next = Clock::now();
  int frame = 0;
  // One frame of work and its cost in milliseconds; then waits for the next 60 Hz tick.
  double Frame() {
    const auto t0 = Clock::now();
    world.Step(static_cast<float>(kFrame));
    if (windowed) Window::Swap();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (std::getenv("ADS_BENCH_TRACE") && ms > 20.0) std::fprintf(stderr, "frame %d: %.1f ms\n", frame, ms);
    ++frame;
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
    if (next < Clock::now()) next = Clock::now();
    std::this_thread::sleep_until(next);
    return ms;
  }
};

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("ads_memory_bench");
  const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
  Log::SetStderr(false);
  const auto dir = std::filesystem::temp_directory_path() / ("flycar-ads-memory-" + std::to_string(getpid()));
  WriteFolder(dir / "ads");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak so far was the bench drawing its picture
  if (windowed && !Window::Open(1032, 600, "ads memory bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    return 1;
  }
  double loadLongest = 0.0, showLongest = 0.0, before = 0.0, rssBefore = 0.0;
  int shown = 0;
  std::vector<double> plain;        // frames without an ad, for comparison
  std::vector<double> firstFrames;  // the frame each creative is first drawn in (its upload)
  std::vector<double> onScreen;     // the frames after it, the creative on screen
  Log::StartCapture();
  {
    World world;
    RunOptions options;
    options.headless = !windowed;
    InstallEngineSystems(world, options);
    AdsConfig config;
    config.source = (dir / "ads").string();
    config.loadDelay = 1.0;  // the default
    config.interstitialCloseDelay = 0.0;
    Ads::Configure(config);
    Ads::Init("0a1b2c3d");
    Runner run{world, windowed};
    for (int i = 0; i < 30; ++i) run.Frame();
    for (int i = 0; i < 120; ++i) plain.push_back(run.Frame());
    before = PeakRssMiB();
    rssBefore = RssMiB();
    for (int ad = 0; ad < kInterstitials; ++ad) {
      Ads::LoadInterstitial();
      for (int f = 0; f < 600 && !Ads::IsInterstitialReady(); ++f) loadLongest = std::max(loadLongest, run.Frame());
      if (!Ads::IsInterstitialReady()) continue;
      Ads::ShowInterstitial();
      // The frames in which the creative appears: its first draws, upload included.
      for (int f = 0; f < 12; ++f) {
        const double ms = run.Frame();
        (f == 0 ? firstFrames : onScreen).push_back(ms);
        showLongest = std::max(showLongest, ms);
      }
      ++shown;
      if (Node* close = world.Find("AdClose")) close->GetComponent<Button>()->Click();
      for (int f = 0; f < 3; ++f) loadLongest = std::max(loadLongest, run.Frame());
    }
  }
  // The SDK's last word on its pictures' memory.
  std::string kept = "(not reported)";
  for (const auto& line : Log::Captured())
    if (line.text.find("ad pictures now") != std::string::npos) kept = line.text.substr(line.text.find("ad pictures now"));
  if (windowed) Window::Close();
  std::filesystem::remove_all(dir);
  std::printf("ads_memory_bench (%s): %d of %d interstitials shown, each a %d x %d JPEG of an ad folder\n",
              windowed ? "window" : "headless", shown, kInterstitials, kSide, kSide);
  std::printf("  peak resident memory: %.0f MiB before the ads, %.0f MiB after them (+%.0f MiB; resident before %.0f MiB)\n",
              before, PeakRssMiB(), PeakRssMiB() - before, rssBefore);
  std::printf("  %s\n", kept.c_str());
  std::sort(plain.begin(), plain.end());
  std::printf("  frames without an ad: median %.2f ms, longest %.2f ms\n", plain[plain.size() / 2], plain.back());
  std::sort(firstFrames.begin(), firstFrames.end());
  if (!firstFrames.empty())
    std::printf("  the frame a creative is first drawn in: median %.2f ms, longest %.2f ms\n",
                firstFrames[firstFrames.size() / 2], firstFrames.back());
  std::sort(onScreen.begin(), onScreen.end());
  if (!onScreen.empty())
    std::printf("  the frames after it, the creative on screen: median %.2f ms\n", onScreen[onScreen.size() / 2]);
  std::printf("  longest frame while a creative appears: %.2f ms (goal <= 33 ms)\n", showLongest);
  std::printf("  longest frame while creatives load: %.2f ms (goal <= 33 ms)\n", loadLongest);
  return shown == kInterstitials ? 0 : 1;
}
