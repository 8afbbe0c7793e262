#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace flycar {

class World;

// What the executable was asked to do.
struct RunOptions {
  bool headless = false;
  std::optional<std::uint64_t> frames;  // stop after this many frames
  std::string scene = "Startup";
  std::filesystem::path dataDir;          // empty: the default
  std::filesystem::path deploymentFile;   // TOML overriding deployment settings
  std::filesystem::path caFile;           // extra trusted certificates for https
  bool offline = false;
  std::uint64_t seed = 1;
  std::filesystem::path scriptFile;       // automation script
  std::filesystem::path dumpStateFile;    // JSON of the world at exit
  std::filesystem::path screenshotFile;   // PNG of the last frame
  bool stats = false;
  // Game time each frame advances: given, every frame advances exactly this much (windowed
  // too, paced to it); else headless frames take 1/60 s and windowed ones the wall clock's.
  std::optional<float> frameTime;
  bool realtime = false;  // headless frames paced at wall time (60 a second, or the frame time)
  // The process ends as soon as RunGame returns: the world's hooks, the window's settings and
  // the settings store's close still happen, but memory, the GL context and the window are left
  // for the exit to take back.
  bool quickExit = false;
};

// The options of the running game (set by RunGame; defaults before), for services that read them
// when first used (the deployment settings).
const RunOptions& CurrentRunOptions();

// The windowed frame loop's pace: at most this many frames a second (0: as fast as the swap
// allows; 60 until set). Takes effect from the next frame.
void SetFrameCap(int framesPerSecond);
int FrameCap();

// Installs the engine systems (physics, input, interface, audio, rendering) into a world.
void InstallEngineSystems(World& world, const RunOptions& options);

// Runs the game: opens the settings store, makes the world, loads the first scene, runs frames
// until quit or the frame limit, writes the state dump. Returns the process exit status.
int RunGame(const RunOptions& options);

}  // namespace flycar
