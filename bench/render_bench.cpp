// Rendering of the real level "Main" in a window (run it under xvfb-run on a machine without a
// display): the car drives, arms flight, climbs, flies over the city, lands and drives on, in
// frames of 1/60 s. Each frame is timed until the GPU has finished it (glFinish, here only), and
// the CPU time of all the process's threads (Mesa's rasteriser threads too) is taken per frame.
// Rows:
//   bare window   - the floor of a window that only clears and presents at the same size;
//   level, N cars - the level with its default traffic (54 cars a segment, 486 in all, driven by
//                   their AI and the physics) and N copies of the player car moving along the
//                   street ahead (0, 50, 300), 23 parts each;
//   300 traffic cars - the level with 300 copies of the five traffic car models in turn, a body
//                   and four wheels;
//   real traffic 300 - the level with the game's own traffic at 33 cars a segment (297 cars,
//                   physics and AI), no copies;
//   geometry floor - the level's frame after its first second drawn again and again: the same
//                    draws and triangles, without the game's update, the culling or the
//                    interface (what the 3D view alone costs);
//   level as shown - the level with its default traffic timed as the player sees it: from one
//                    frame shown to the next, no glFinish, the frame handed over as the game does
//                    (on a software rasteriser the next frame's update runs while its threads
//                    shade this one; --present immediate swaps at once instead); no pixel count;
//   overlay       - the level while a full-screen picture is shown for the first time midway,
//                    as a poster or an advertisement appears: its worst frame is printed.
// Each row runs in its own process, so its peak memory and its first frame are its own, once
// per quality preset asked for. The shaded pixels are the fragments that passed the depth test
// (a query per frame); overdraw is that over the 3D view's own pixels.
// Options: --quick (shorter drive), --size WxH (default 1032x600), --only ROW (repeatable),
// --quality PRESET[,PRESET...] (low, medium, high, auto; default auto), --frames N,
// --present immediate|deferred (how "level as shown" ends its frames; default as the game).
// LP_NUM_THREADS defaults to 4.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Presentation.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Quality.h"
#include "engine/render/Render.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiRect.h"
#include "game/Game.h"
#include "game/level/ControlsOverlay.h"
#include "game/level/PlayArea.h"
#include "game/scenes/TrafficModels.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/joystick/Joystick.h"
#include "plugins/vehicle/VehicleController.h"

using namespace flycar;
using namespace flycar::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;

enum class Kind { Bare, Level, Traffic, RealTraffic, Floor, Shown, Overlay };
struct Config {
  const char* name;
  Kind kind;
  int cars;
};

struct Options {
  bool quick = false;
  std::vector<std::string> only;             // run only the rows of these names
  std::vector<std::string> presets{"auto"};  // each row once per preset
  int frames = 0;    // frames per row (0: by --quick)
  int width = 1032, height = 600;
  std::string present;  // "immediate", "deferred" or "" (as the game chooses)
};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The last minute's load average of the machine (other work competing for the cores).
double OneMinuteLoad() {
  double load = -1.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
    std::fclose(f);
  }
  return load;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

struct Figures {
  std::vector<double> frame, cpu, swap, drawCalls, triangles, shaded, overdraw;
  double firstFrameS = 0.0;
  double windowS = 0.0, sceneS = 0.0;  // of the first frame: the window open, the scene built
  double overlayFirstMs = 0.0;         // the frame the picture first shows in
  std::vector<double> overlayNext;      // the 30 frames after it
  double distance = 0.0, highest = 0.0;
};

// Copies of the player car's look (its mesh renderers, sharing their meshes and materials)
// placed in lanes along the street ahead, driving on at 12 m/s: stand-ins for traffic.
struct PropCars {
  std::vector<Node*> cars;
  // Copy i: four lanes 3.5 m apart, rows 14 m apart from 25 m ahead of the model.
  static Node& PlaceInLane(Node& car, const Node& model, int i) {
    const float lane = static_cast<float>(i % 4) * 3.5f - 5.25f;
    car.SetPositionAndRotation(
        model.position() + model.Forward() * (25.0f + static_cast<float>(i / 4) * 14.0f) + model.Right() * lane,
        model.rotation());
    return car;
  }
  void Place(World& world, const Node& model, int count) {
    for (int i = 0; i < count; ++i) {
      Node& car = PlaceInLane(world.CreateNode("PropCar"), model, i);
      for (MeshRenderer* r : model.GetComponentsInChildren<MeshRenderer>()) {
        if (!r->mesh || r->isStatic) continue;
        Node& part = car.CreateChild("Part");
        const glm::mat4 rel = glm::inverse(model.LocalToWorld()) * r->node().LocalToWorld();
        part.SetLocalPosition(glm::vec3(rel[3]));
        part.SetLocalRotation(glm::quat_cast(glm::mat3(rel)));
        part.SetLocalScale(glm::vec3(glm::length(glm::vec3(rel[0])), glm::length(glm::vec3(rel[1])),
                                     glm::length(glm::vec3(rel[2]))));
        part.AddComponent<MeshRenderer>(r->mesh, r->material);
      }
      cars.push_back(&car);
    }
  }
  // Traffic cars' looks (the five models in turn, a body and four wheel copies) in the same lanes.
  void PlaceTraffic(World& world, const Node& model, int count) {
    for (int i = 0; i < count; ++i) {
      Node& car = PlaceInLane(world.CreateNode("PropTraffic"), model, i);
      const int number = i % traffic::kModels + 1;
      const traffic::Model& m = traffic::ModelOf(number);
      car.AddComponent<MeshRenderer>(traffic::ModelMesh(number), traffic::ModelMaterial());
      for (int w = 0; w < 4; ++w) {  // the wheels, as a traffic car has them at rest
        Node& wheel = car.CreateChild("WheelModel");
        wheel.SetLocalPosition({(w % 2 ? 0.5f : -0.5f) * m.track, m.wheelRadius, (w < 2 ? 0.5f : -0.5f) * m.wheelBase});
        wheel.SetLocalScale({1.0f, m.wheelRadius, m.wheelRadius});
        wheel.AddComponent<MeshRenderer>(traffic::WheelMesh(), traffic::ModelMaterial());
      }
      cars.push_back(&car);
    }
  }
  void Drive() {
    for (Node* c : cars) c->SetPosition(c->position() + c->Forward() * (12.0f * kDt));
  }
};

// The floor row drives this many frames untimed, then draws the last of them again and again.
constexpr int kFloorAfter = 60;

Figures RunBare(const Options& o, Clock::time_point start, int frames) {
  Figures f;
  if (!Window::Open(o.width, o.height, "render bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    std::exit(1);
  }
  for (int i = 0; i < frames; ++i) {
    const auto t0 = Clock::now();
    const double c0 = ProcessCpuMs();
    const glm::ivec2 size = Window::Size();
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    const auto t1 = Clock::now();
    f.cpu.push_back(ProcessCpuMs() - c0);
    Window::Swap();
    const auto t2 = Clock::now();
    if (i == 0) f.firstFrameS = std::chrono::duration<double>(t2 - start).count();
    f.frame.push_back(Ms(t1 - t0));
    f.swap.push_back(Ms(t2 - t1));
    f.drawCalls.push_back(0);
    f.triangles.push_back(0);
    f.shaded.push_back(0);
    f.overdraw.push_back(0);
  }
  Window::Close();
  return f;
}

Figures RunLevel(const Options& o, const Config& config, Clock::time_point start, int frames) {
  Figures f;
  const auto dir = std::filesystem::temp_directory_path() / ("flycar-render-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    SettingsStore store;
    store.Open(dir);
    Settings::Use(&store);
    Settings::SetInt("CarLock0", 1);
    Settings::SetInt("UserCar", 0);
    Settings::SetInt("Mode", 0);  // no end by time or fuel
    // The controls card of a first run stays up until a key or a tap, which this drive never
    // gives: start as a player does after their first key.
    Settings::SetInt(ControlsOverlay::kSeenKey, 1);
    Quality::ReadSetting();
    Random::Seed(1);
    const bool shown = config.kind == Kind::Shown;
    // Reading the pixel count back at once would make every frame wait for its shading.
    Render::countShadedPixels = !shown;
    if (!Window::Open(o.width, o.height, "render bench")) {
      std::fprintf(stderr, "no window (run under xvfb-run)\n");
      std::exit(1);
    }
    if (!o.present.empty()) Window::SetDefersPresent(o.present == "deferred");
    auto lastShown = Clock::now();
    double lastShownCpu = ProcessCpuMs();
    f.windowS = std::chrono::duration<double>(Clock::now() - start).count();
    {
      World world;
      InstallPresentationSystems(world, false, false);
      GameOptions game;
      if (config.kind == Kind::RealTraffic) game.trafficPerSegment = config.cars;
      RegisterGame(game);
      world.LoadSceneNow("Main");
      f.sceneS = std::chrono::duration<double>(Clock::now() - start).count() - f.windowS;
      PropCars props;
      PlayArea* level = nullptr;
      bool placed = false;
      int tookOffAt = -1;
      std::shared_ptr<Texture> poster;
      Node* overlay = nullptr;
      // Arm flight at once (the car takes off at 45 km/h), climb for 3 s, land at 3/4 of the run.
      const int armAt = 30, climbFrames = 180, landAt = frames * 3 / 4;
      const int overlayAt = frames / 2;
      glm::vec3 last(0.0f);
      for (int i = 0; i < frames; ++i) {
        if (!level) level = world.FindComponent<PlayArea>();
        if (!placed && level && level->DM) {
          placed = true;
          last = level->DM->node().position();
          if (config.kind == Kind::Level) props.Place(world, level->DM->node(), config.cars);
          if (config.kind == Kind::Traffic) props.PlaceTraffic(world, level->DM->node(), config.cars);
          if (config.kind == Kind::Overlay) {
            // A picture made and uploaded nowhere before it appears, as a downloaded poster.
            std::vector<std::uint8_t> px(1024u * 1024u * 4u);
            for (std::size_t k = 0; k < px.size(); ++k) px[k] = static_cast<std::uint8_t>((k * 7) ^ (k >> 12));
            poster = Texture::FromPixels(1024, 1024, std::move(px), "poster");
          }
        }
        if (level && level->DM && level->RCCV3) {
          DriveMe& car = *level->DM;
          level->RCCV3->input.throttle = 1.0f;
          if (i == armAt) level->FlyingClick();
          if (car.IsTriger && tookOffAt < 0) tookOffAt = i;
          const bool climbing = tookOffAt >= 0 && i < tookOffAt + climbFrames;
          if (Joystick* stick = level->joyStick ? level->joyStick->GetComponent<Joystick>() : nullptr; stick && stick->knob)
            stick->knob->SetLocalPosition({0.0f, climbing ? 0.3f * stick->radius : 0.0f, 0.0f});
          if (i == landAt && car.IsFlyCar) level->FlyingClick();
        }
        if (config.kind == Kind::Overlay && i == overlayAt && poster) {
          overlay = &world.CreateNode("Poster");
          overlay->AddComponent<UiRect>().Stretch();
          overlay->AddComponent<Image>(poster);
        }
        props.Drive();
        const bool floor = config.kind == Kind::Floor && i >= kFloorAfter;
        if (config.kind == Kind::Floor && i == kFloorAfter - 1) world.GetSystem<RenderSystem>()->SetReplay(true);
        auto t0 = Clock::now();
        double c0 = ProcessCpuMs();
        if (floor) world.GetSystem<RenderSystem>()->Render();
        else world.Step(kDt);
        if (!shown) glFinish();
        auto t1 = Clock::now();
        double cpu = ProcessCpuMs() - c0;
        if (shown) {
          Window::Present();
          // From the end of the last frame to the end of this one, all of it counted.
          t1 = Clock::now();
          t0 = lastShown;
          cpu = ProcessCpuMs() - lastShownCpu;
          lastShown = t1;
          lastShownCpu = ProcessCpuMs();
          // The swap's own wait (inside the step when put off) as the "swap" column.
          t1 -= std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(Window::TakeSwapMs()));
        } else {
          Window::Swap();
          Window::TakeSwapMs();
        }
        const auto t2 = shown ? lastShown : Clock::now();
        if (i == 0) f.firstFrameS = std::chrono::duration<double>(t2 - start).count();
        if (config.kind == Kind::Floor && !floor) continue;  // the drive to the floor's frame
        f.cpu.push_back(cpu);
        f.frame.push_back(Ms(shown ? t2 - t0 : t1 - t0));
        f.swap.push_back(Ms(t2 - t1));
        const Render::Stats& s = Render::LastStats();
        f.drawCalls.push_back(s.drawCalls + s.interfaceDrawCalls);
        f.triangles.push_back(static_cast<double>(s.triangles));
        f.shaded.push_back(static_cast<double>(s.shadedPixels) * 1e-6);
        f.overdraw.push_back(s.viewWidth > 0 ? static_cast<double>(s.shadedPixels) / (s.viewWidth * s.viewHeight) : 0.0);
        if (overlay && i == overlayAt) f.overlayFirstMs = Ms(t1 - t0);
        if (overlay && i > overlayAt && i <= overlayAt + 30) f.overlayNext.push_back(Ms(t1 - t0));
        if (level && level->DM) {
          const glm::vec3 p = level->DM->node().position();
          f.distance += glm::length(p - last);
          f.highest = std::max<double>(f.highest, p.y);
          last = p;
        }
      }
    }
    Window::Close();
    Settings::Use(nullptr);
  }
  std::filesystem::remove_all(dir);
  return f;
}

void Run(const Options& o, const Config& config, const std::string& preset, int frames) {
  const auto start = Clock::now();
  Log::SetStderr(false);
  if (const auto choice = Quality::Parse(preset)) Quality::SetCommandLine(*choice);
  const Figures f = config.kind == Kind::Bare ? RunBare(o, start, frames) : RunLevel(o, config, start, frames);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // The first frames build and upload everything; the steady figures leave them out.
  auto steady = [](const std::vector<double>& v) {
    return std::vector<double>(v.begin() + std::min<std::ptrdiff_t>(10, static_cast<std::ptrdiff_t>(v.size())), v.end());
  };
  const char* shown = config.kind == Kind::Bare ? "-" : Quality::Name(Quality::Current());
  std::printf("%-16s %-6s %7.2f %7.2f %7.2f %7.2f %7.2f %6.0f %6.0f %8.0f %6.2f %5.2f %7.3f %7.1f %5.1f", config.name,
              shown, Percentile(steady(f.frame), 0.5), Percentile(steady(f.frame), 0.99), Percentile(steady(f.cpu), 0.5),
              Percentile(steady(f.cpu), 0.99), Percentile(steady(f.swap), 0.5), Percentile(f.drawCalls, 0.5),
              f.drawCalls.empty() ? 0.0 : *std::max_element(f.drawCalls.begin(), f.drawCalls.end()),
              Percentile(f.triangles, 0.5), Percentile(f.shaded, 0.5), Percentile(f.overdraw, 0.5), f.firstFrameS,
              static_cast<double>(usage.ru_maxrss) / 1024.0, OneMinuteLoad());
  if (config.kind != Kind::Bare && config.kind != Kind::Floor)
    std::printf("  drove/flew %.0f m, highest %.0f m; first frame: window %.3f s, scene %.3f s, frame %.3f s",
                f.distance, f.highest, f.windowS, f.sceneS, f.firstFrameS - f.windowS - f.sceneS);
  if (config.kind == Kind::Overlay)
    std::printf("; the frame the picture appears in %.2f ms, the 30 after it p50 %.2f max %.2f ms", f.overlayFirstMs,
                Percentile(f.overlayNext, 0.5), Percentile(f.overlayNext, 1.0));
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) o.quick = true;
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) o.frames = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) o.only.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) o.presets = SplitCommas(argv[++i]);
    else if (std::strcmp(argv[i], "--present") == 0 && i + 1 < argc) o.present = argv[++i];
    else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &o.width, &o.height);
  }
  for (const std::string& p : o.presets)
    if (!Quality::Parse(p)) {
      std::fprintf(stderr, "render_bench: --quality takes low, medium, high or auto, not '%s'\n", p.c_str());
      return 2;
    }
  if (!o.present.empty() && o.present != "immediate" && o.present != "deferred") {
    std::fprintf(stderr, "render_bench: --present takes immediate or deferred, not '%s'\n", o.present.c_str());
    return 2;
  }
  setenv("LP_NUM_THREADS", "4", 0);
  const int frames = o.frames > 0 ? o.frames : o.quick ? 900 : 2400;
  const Config configs[] = {{"bare window", Kind::Bare, 0},          {"level, 0 cars", Kind::Level, 0},
                            {"level, 50 cars", Kind::Level, 50},      {"level, 300 cars", Kind::Level, 300},
                            {"300 traffic cars", Kind::Traffic, 300}, {"real traffic 300", Kind::RealTraffic, 33},
                            {"geometry floor", Kind::Floor, 0},       {"level as shown", Kind::Shown, 0},
                            {"overlay appears", Kind::Overlay, 0}};
  std::printf("render_bench: %dx%d window, %d frames of 1/60 s, LP_NUM_THREADS=%s; each frame timed to glFinish; "
              "load average at the start %.1f on %ld cores\n",
              o.width, o.height, frames, std::getenv("LP_NUM_THREADS"), OneMinuteLoad(), sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("  (the level has its default traffic, 486 cars; cars: copies of the player car's look, or of the traffic "
              "models, moving along the street, sharing their meshes and materials; the controls card of a first run "
              "is closed; cpu: all the process's threads)\n");
  std::printf("%-16s %-6s %7s %7s %7s %7s %7s %6s %6s %8s %6s %5s %7s %7s %5s\n", "", "preset", "frame", "frame", "cpu",
              "cpu", "swap", "draws", "draws", "tris", "shaded", "over", "first", "peak", "load");
  std::printf("%-16s %-6s %7s %7s %7s %7s %7s %6s %6s %8s %6s %5s %7s %7s %5s\n", "", "", "p50 ms", "p99 ms", "p50 ms",
              "p99 ms", "p50 ms", "p50", "max", "p50", "Mpx", "draw", "frame s", "MiB", "1 min");
  std::fflush(stdout);
  int failures = 0;
  for (const Config& c : configs) {
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), c.name) == o.only.end()) continue;
    for (const std::string& preset : o.presets) {
      const pid_t child = fork();
      if (child == 0) {
        Run(o, c, preset, frames);
        std::fflush(stdout);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%-16s %-6s failed (status %d)\n", c.name, preset.c_str(), status);
        ++failures;
      }
      if (c.kind == Kind::Bare) break;  // no 3D view: the same at every preset
    }
  }
  std::printf("goals: level frame p99 <= 16.7 ms with 300 cars; cpu <= 2x the geometry floor; 300 cars add <= 25 draw "
              "calls; the level <= 150 draw calls; first frame <= 0.15 s; peak <= 130 MiB; no frame over 16.7 ms as a "
              "picture appears\n");
  return failures ? 1 : 0;
}
