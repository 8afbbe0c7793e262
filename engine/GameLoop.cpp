#include "engine/GameLoop.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/Application.h"
#include "engine/Http.h"
#include "engine/HttpSystem.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/StateDump.h"
#include "engine/World.h"

namespace flycar {

namespace {
RunOptions gRunOptions;
}  // namespace

const RunOptions& CurrentRunOptions() { return gRunOptions; }

void InstallEngineSystems(World& world, const RunOptions& /*options*/) {
  // Each backend adds its system here (physics, input, interface, audio, rendering).
  world.AddSystem<HttpSystem>();
}

int RunGame(const RunOptions& options) {
  gRunOptions = options;
  if (!options.caFile.empty()) Http::SetCaFile(options.caFile);
  if (!options.dataDir.empty()) Paths::SetDataDir(options.dataDir);
  Log::OpenFile(Paths::DataDir());
  SettingsStore store;
  store.Open(Paths::DataDir());
  Settings::Use(&store);
  Random::Seed(options.seed);
  Application::SetRecordOnly(options.headless);
  if (options.offline) Application::SetReachabilityOverride(NetworkReachability::NotReachable);

  int status = 0;
  {
    World world;
    InstallEngineSystems(world, options);
    if (!world.LoadSceneNow(options.scene)) {
      Settings::Use(nullptr);
      return 2;
    }
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::uint64_t frames = 0;
    while (!world.quitRequested && (!options.frames || frames < *options.frames)) {
      float dt = options.headlessFrameTime;
      if (!options.headless) {
        const auto now = Clock::now();
        dt = std::chrono::duration<float>(now - last).count();
        last = now;
        if (frames == 0) dt = 1.0f / 60.0f;
      }
      world.Step(dt);
      ++frames;
    }
    if (!options.dumpStateFile.empty()) {
      nlohmann::json dump = DumpWorld(world);
      auto& settings = dump["settings"] = nlohmann::json::object();
      for (const auto& [key, value] : store.All())
        std::visit([&](const auto& v) { settings[key] = v; }, value);
      std::ofstream out(options.dumpStateFile);
      out << dump.dump(2) << "\n";
      if (!out) {
        Log::Error("cannot write the state dump {}", options.dumpStateFile.string());
        status = 1;
      }
    }
  }
  Settings::Use(nullptr);
  return status;
}

}  // namespace flycar
