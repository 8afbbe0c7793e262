// flycar: the game, windowed or headless, and a support command for the settings store.
#include <malloc.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>

#include <CLI/CLI.hpp>

#include "engine/GameLoop.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Scenes.h"
#include "engine/SettingsStore.h"
#include "engine/Time.h"
#include "engine/render/Quality.h"
#include "game/Game.h"
#include "game/deployment/Deployment.h"

using namespace flycar;

namespace {

// `flycar settings ...`: prints what it read or changed.
int RunSettingsCommand(const std::string& action, const std::vector<std::string>& args) {
  SettingsStore store;
  store.Open(Paths::DataDir());
  auto print = [](const std::string& key, const SettingsStore::Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v))
      std::printf("%s = %d\n", key.c_str(), *i);
    else
      std::printf("%s = \"%s\"\n", key.c_str(), std::get<std::string>(v).c_str());
  };
  auto need = [&](std::size_t n) {
    if (args.size() == n) return true;
    std::fprintf(stderr, "flycar settings %s: expected %zu argument(s)\n", action.c_str(), n);
    return false;
  };
  if (action == "list") {
    for (const auto& [key, value] : store.All()) print(key, value);
    return 0;
  }
  if (action == "get") {
    if (!need(1)) return 2;
    if (auto v = store.Get(args[0])) print(args[0], *v);
    else std::printf("%s is not set\n", args[0].c_str());
    return 0;
  }
  if (action == "set") {
    if (!need(2)) return 2;
    std::int32_t value = 0;
    const auto& text = args[1];
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
      std::fprintf(stderr, "flycar settings set: '%s' is not a 32-bit integer\n", text.c_str());
      return 2;
    }
    if (!store.SetInt(args[0], value)) {
      std::fprintf(stderr, "flycar settings set: %s was not saved: %s\n", args[0].c_str(), store.LastError().c_str());
      return 1;
    }
    print(args[0], value);
    return 0;
  }
  if (action == "set-string") {
    if (!need(2)) return 2;
    if (!store.SetString(args[0], args[1])) {
      std::fprintf(stderr, "flycar settings set-string: %s was not saved: %s\n", args[0].c_str(),
                   store.LastError().c_str());
      return 1;
    }
    print(args[0], args[1]);
    return 0;
  }
  if (action == "reset") {
    const auto count = store.All().size();
    store.Reset();
    std::printf("removed %zu key(s)\n", count);
    return 0;
  }
  std::fprintf(stderr, "flycar settings: unknown action '%s' (list, get, set, set-string, reset)\n", action.c_str());
  return 2;
}

// Shortest frame --frame-time admits (1000 frames a second); the longest is the clock's limit.
constexpr float kMinFrameTime = 0.001f;

// A frame time in seconds: a plain decimal number within the range, else nothing.
std::optional<float> ParseFrameTime(const std::string& text) {
  float seconds = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return {};
  if (seconds < kMinFrameTime || seconds > Time::kMaxUnscaledDelta) return {};
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocks of 128 KiB and more (pictures being painted, their mipmap chains, decoded ads, mesh
  // data before its upload) are mapped on their own and given back to the system when freed.
  // By default the allocator raises this threshold after such a block is freed, so later ones
  // of that size stay in the heap, which holds on to them: a level kept about 4 MiB more.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  CLI::App app{"Flycar City: drive and fly through an endless city"};
  app.set_version_flag("--version", std::string("flycar ") + FLYCAR_VERSION);
  RunOptions options;
  GameOptions gameOptions;
  std::string framesText, frameTimeText;
  std::string logLevel = "info";
  std::string dataDir, deployment, script, dump, screenshot, caFile;
  app.add_flag("--headless", options.headless, "Run without a window");
  app.add_option("--frames", framesText, "Stop after N frames (a whole number, 0 or more)");
  app.add_option("--scene", options.scene, "First scene to load")->capture_default_str();
  app.add_option("--data-dir", dataDir, "Folder of the settings store, logs and analytics");
  app.add_option("--deployment", deployment, "TOML file overriding deployment settings (or one of the game's content)");
  app.add_option("--ca-file", caFile, "Extra trusted certificates (PEM) for https");
  app.add_option("--frame-time", frameTimeText,
                 "Each frame advances the game by exactly this many seconds (0.05 plays as at 20 fps); windowed runs are paced to it");
  app.add_flag("--realtime", options.realtime, "Headless: pace frames at wall time (60 a second, or --frame-time)");
  app.add_flag("--offline", options.offline, "Behave as if no network is reachable");
  app.add_option("--seed", options.seed, "Seed of the random source")->capture_default_str();
  app.add_option("--script", script, "Automation script to run against the game");
  app.add_option("--dump-state", dump, "Write the state of every node as JSON at exit");
  app.add_option("--screenshot", screenshot, "Write a PNG of the last frame");
  app.add_flag("--stats", options.stats, "Log each second a frame's work (wall and CPU), the wait for the swap, draw calls and triangles");
  app.add_option("--language", gameOptions.language, "Interface language for this run: en, de, es (xx: the translators' pseudo-language)");
  app.add_flag("--show-paths", gameOptions.showPaths, "Draw the traffic paths (debug view)");
  app.add_option("--traffic", gameOptions.trafficPerSegment, "Traffic cars per city segment (0 for empty streets)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Digits first: the range check alone calls "1e2" or "2.5" out of range.
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : "needs a whole number from 0 to 200, not '" + text + "'";
          },
          ""))
      ->check(CLI::Range(0, 200))
      ->capture_default_str();
  app.add_option("--log-level", logLevel, "debug, info, warning or error")->capture_default_str();
  std::string quality;
  app.add_option("--quality", quality, "3D view quality: low, medium, high, or auto (low without a GPU)")
      ->check(CLI::IsMember({"auto", "low", "medium", "high"}));

  auto* settings = app.add_subcommand("settings", "Inspect or change the settings store");
  settings->fallthrough();  // --data-dir may follow the subcommand
  std::string action;
  std::vector<std::string> settingsArgs;
  settings->add_option("action", action, "list | get KEY | set KEY VALUE | set-string KEY VALUE | reset")->required();
  settings->add_option("args", settingsArgs, "Key and value");

  CLI11_PARSE(app, argc, argv);
  if (!Log::SetLevel(logLevel)) {
    std::fprintf(stderr, "flycar: unknown log level '%s'\n", logLevel.c_str());
    return 2;
  }
  if (!dataDir.empty()) Paths::SetDataDir(dataDir);
  if (settings->parsed()) {
    Log::SetLevel(Log::Level::Warning);
    return RunSettingsCommand(action, settingsArgs);
  }

  if (const auto choice = Quality::Parse(quality)) Quality::SetCommandLine(*choice);
  gameOptions.playerLanguage = true;
  RegisterGame(gameOptions);
  if (!Scenes::IsRegistered(options.scene)) {
    std::fprintf(stderr, "flycar: no scene named '%s'; registered scenes:", options.scene.c_str());
    for (const auto& name : Scenes::Registered()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (app.count("--frames")) {
    // Digits only: a sign or a number past the type's range would make a run that never ends.
    std::uint64_t frames = 0;
    const auto [end, ec] = std::from_chars(framesText.data(), framesText.data() + framesText.size(), frames);
    if (framesText.empty() || framesText[0] == '-' || framesText[0] == '+' || ec != std::errc() ||
        end != framesText.data() + framesText.size()) {
      std::fprintf(stderr, "flycar: --frames needs a whole number from 0 to %llu, not '%s'\n",
                   static_cast<unsigned long long>(std::numeric_limits<std::uint64_t>::max()), framesText.c_str());
      return 2;
    }
    options.frames = frames;
  }
  if (app.count("--frame-time")) {
    const auto frameTime = ParseFrameTime(frameTimeText);
    if (!frameTime) {
      std::fprintf(stderr, "flycar: --frame-time needs seconds from %g to %g (0.05 for 20 frames a second), not '%s'\n",
                   static_cast<double>(kMinFrameTime), static_cast<double>(Time::kMaxUnscaledDelta), frameTimeText.c_str());
      return 2;
    }
    options.frameTime = frameTime;
  }
  options.dataDir = dataDir;
  // A deployment file is found as given or in the game's content (demo/deployment.toml).
  options.deploymentFile = Paths::FindContent(deployment);
  if (options.deploymentFile != deployment)
    Log::Info("deployment file {} from the game's content", options.deploymentFile.string());
  options.caFile = caFile;
  // The deployment file is read now: a run with a file it cannot use does not start.
  if (std::string error; !Deployment::LoadForRun(options.deploymentFile, options.caFile, error)) {
    std::fprintf(stderr, "flycar: %s\n", error.c_str());
    return 2;
  }
  options.scriptFile = script;
  options.dumpStateFile = dump;
  options.screenshotFile = screenshot;
#ifndef __SANITIZE_ADDRESS__
  // The process ends right after the game: what must last is saved by then, and the rest
  // (freeing the world, static destructors, unloading the libraries) would only add to the
  // time the program takes to go. Sanitizer builds keep the full teardown so leaks stay visible.
  options.quickExit = true;
  const int status = RunGame(options);
  Log::Flush();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
#else
  return RunGame(options);
#endif
}
