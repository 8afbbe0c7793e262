// The cost of an ad on screen, on the real level "Main" (mode 0: it never ends), headless or in a
// window with --window (run under xvfb-run for llvmpipe). Four phases of 600 frames of 1/60 s:
// no ad, the banner, a full-screen interstitial, a rewarded video mid-play. The level keeps
// running under the ads (the time scale is held at 1), so each phase is the same frame plus the
// overlay. Then the longest frame while creatives that were never decoded load: their pictures
// are decoded off the main thread. Prints p50 / p99 per phase, the ratio to the frame without an
// ad (goal <= 1.1x) and the longest loading frame (goal: none over 16 ms).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/GameLoop.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "game/Game.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/level/PlayArea.h"
#include "plugins/vehicle/VehicleController.h"
#include "plugins/ads/Ads.h"

using namespace flycar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 600;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

struct Runner {
  World& world;
  bool windowed;
  // One frame with the level running under whatever shows, the car driving on full throttle
  // (it stays on its street: the city's wall stops it); its cost in milliseconds.
  double Frame() {
    Time::scale = 1.0f;
    if (auto* level = world.FindComponent<PlayArea>(); level && level->RCCV3) level->RCCV3->input.throttle = 1.0f;
    const auto t0 = Clock::now();
    world.Step(kDt);
    if (windowed) Window::Swap();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  std::vector<double> Phase(int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) ms.push_back(Frame());
    return ms;
  }
  // Frames until the condition holds (at most 10 s); the longest frame among them.
  double Until(bool (*done)()) {
    double longest = 0.0;
    for (int i = 0; i < 600 && !done(); ++i) longest = std::max(longest, Frame());
    return longest;
  }
};

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("ads_bench");
  const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
  Log::SetStderr(false);
  const auto dir = std::filesystem::temp_directory_path() / ("flycar-ads-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SettingsStore store;
  store.Open(dir);
  Settings::Use(&store);
  Settings::SetInt("CarLock0", 1);
  Settings::SetInt("Mode", 0);
  Random::Seed(1);
  if (windowed && !Window::Open(1032, 600, "ads bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    return 1;
  }
  struct Row {
    const char* name;
    std::vector<double> ms;
  };
  std::vector<Row> rows;
  double loadingLongest = 0.0, baselineLongest = 0.0;
  {
    World world;
    RunOptions options;
    options.headless = !windowed;
    InstallEngineSystems(world, options);  // physics, HTTP and presentation, as the game runs
    RegisterGame();
    world.LoadSceneNow("Main");
    Runner run{world, windowed};
    run.Phase(60);  // settle

    // Loading: the first banner, interstitial and video decode their pictures while the level runs.
    auto& ads = *GoogleMobileAdsDemoScript::Instance;
    ads.ShowBannerAds();
    loadingLongest = run.Until([] {
      return Ads::IsBannerShowing() && Ads::IsInterstitialReady() && Ads::IsRewardedVideoAvailable();
    });
    Ads::HideBanner();

    rows.push_back({"no ad", run.Phase(kFrames)});
    baselineLongest = *std::max_element(rows.back().ms.begin(), rows.back().ms.end());
    Ads::DisplayBanner();
    rows.push_back({"banner", run.Phase(kFrames)});
    Ads::HideBanner();
    Ads::ShowInterstitial();
    rows.push_back({"interstitial", run.Phase(kFrames)});
    world.Find("AdClose")->GetComponent<Button>()->Click();
    run.Until([] { return Ads::IsRewardedVideoAvailable() && !Ads::IsInterstitialShowing(); });
    Ads::ShowRewardedVideo();
    run.Phase(60);
    rows.push_back({"rewarded video", run.Phase(kFrames)});
  }
  Settings::Use(nullptr);
  if (windowed) Window::Close();
  std::filesystem::remove_all(dir);

  std::printf("ads_bench (%s): %d frames of 1/60 s per phase, the level running under the ads\n",
              windowed ? "window" : "headless", kFrames);
  const double base = Percentile(rows[0].ms, 0.5);
  for (const Row& r : rows)
    std::printf("  %-15s p50 %7.3f ms  p99 %7.3f ms  %5.2fx the frame without an ad (goal <= 1.10x)\n", r.name,
                Percentile(r.ms, 0.5), Percentile(r.ms, 0.99), Percentile(r.ms, 0.5) / base);
  std::printf("  longest frame while the first creatives load: %.3f ms (goal < 16 ms; longest without an ad %.3f ms)\n",
              loadingLongest, baselineLongest);
  return 0;
}
