// What a player sees of the traffic: the real level "Main" headless, the player's car driven for
// 60 s of game time (frames of 1/60 s) round a loop of four blocks along the streets' centre
// lines, which the traffic's right-hand lanes leave free. Each frame counts the active traffic
// cars within 150 m of the main camera inside its view, and of those the ones no building hides
// (the line from the camera to the car's middle crosses no building); prints p10 / p50 / p90 of
// both counts and the share of frames with at least 3 cars in view. It also counts traffic cars
// that appear or vanish in plain sight (within the fog's end, in view, not hidden): shown or
// hidden by their activation zone, or put back on their reset marker. And the frame cost (p50,
// p99) split into the physics step and everything else.
// Usage: traffic_view_bench [cars per segment ...] (default: the game's default density).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Presentation.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Render.h"
#include "game/Game.h"
#include "game/level/PlayArea.h"
#include "game/scenes/CityBuilder.h"
#include "game/scenes/TrafficBuilder.h"
#include "game/traffic/AICarDriving.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/VehicleController.h"

using namespace flycar;
using namespace flycar::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 3600;
constexpr float kViewRange = 150.0f;
constexpr float kAspect = 1032.0f / 600.0f;

// A building's box in its node's frame, and that node.
struct Building {
  const Node* node;
  glm::vec3 center, half;
};

// Whether the segment a-b passes through a building (slab test in the building's frame).
bool Blocks(const Building& b, const glm::vec3& a, const glm::vec3& to) {
  const glm::vec3 p = b.node->InverseTransformPoint(a) - b.center;
  const glm::vec3 q = b.node->InverseTransformPoint(to) - b.center;
  const glm::vec3 d = q - p;
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < 1e-6f) {
      if (std::abs(p[i]) > b.half[i]) return false;
      continue;
    }
    float u = (-b.half[i] - p[i]) / d[i], v = (b.half[i] - p[i]) / d[i];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

// The route: round the four blocks north-east of the start, on the streets' centre lines
// (street x = k × spacing, z = m × spacing, wherever the segments have moved).
std::vector<glm::vec2> Route() {
  const float sx = city::kSpacingX, sz = city::kSpacingZ;
  return {{0.0f, 2.0f * sz}, {2.0f * sx, 2.0f * sz}, {2.0f * sx, -sz}, {0.0f, -sz}};
}

// Steering and throttle toward a point some metres ahead on the route; the next corner is taken
// once the car is within 14 m of it.
struct Driver {
  std::vector<glm::vec2> corners = Route();
  std::size_t next = 0;

  void Drive(const Node& car, float speedKmh, VehicleInput& input) {
    const glm::vec2 at(car.position().x, car.position().z);
    if (glm::distance(at, corners[next]) < 14.0f) next = (next + 1) % corners.size();
    const glm::vec2 target = corners[next];
    const glm::vec2 prev = corners[(next + corners.size() - 1) % corners.size()];
    // Aim at the point 12 m ahead on the line from the last corner to the next one.
    const glm::vec2 dir = glm::normalize(target - prev);
    const float along = glm::dot(at - prev, dir);
    const float toCorner = glm::distance(at, target);
    const glm::vec2 aim = toCorner < 12.0f ? target : prev + dir * (along + 12.0f);
    const glm::vec3 local = car.InverseTransformPoint({aim.x, car.position().y, aim.y});
    input.steer = std::clamp(2.5f * local.x / std::max(1.0f, glm::length(local)), -1.0f, 1.0f);
    const float wanted = toCorner < 40.0f ? 32.0f : 60.0f;
    input.throttle = speedKmh < wanted ? 1.0f : 0.0f;
    input.brake = speedKmh > wanted + 8.0f ? 1.0f : 0.0f;
  }
};

struct Figures {
  int cars = 0;
  std::vector<double> inView, unhidden, active, frame, physics, other;
  int shownInSight = 0, hiddenInSight = 0, resetInSight = 0, poolJumpsInSight = 0;
  double distance = 0.0;
  int crashes = 0, blasted = 0;
};

Figures Run(int carsPerSegment) {
  RegisterGame({.trafficPerSegment = carsPerSegment});
  Random::Seed(1);
  Figures fig;
  World world;
  InstallPresentationSystems(world, true, false);
  world.AddSystem<PhysicsStart>();
  world.AddSystem<PhysicsStop>();
  world.LoadSceneNow("Main");

  std::vector<Building> buildings;
  for (BoxCollider* box : world.FindComponents<BoxCollider>())
    if (!box->attachedRigidBody() && !box->isTrigger() && box->node().CompareTag("CITY"))
      buildings.push_back({&box->node(), box->center(), box->size() * 0.5f});

  // Per traffic car: its body renderer, and what the last frame saw of it.
  struct Seen {
    Ref<Node> node;
    Ref<MeshRenderer> body;
    bool active = false, inSight = false;
    glm::vec3 last{0.0f};
  };
  std::vector<Seen> cars;
  std::vector<AICarDriving*> drivers;
  for (const auto& root : world.roots())
    for (AICarDriving* d : root->GetComponentsInChildren<AICarDriving>(true)) drivers.push_back(d);
  for (AICarDriving* d : drivers)
    cars.push_back({Ref<Node>(d->node()), Ref<MeshRenderer>(d->node().GetComponent<MeshRenderer>()), false, false,
                    d->node().position()});
  fig.cars = static_cast<int>(cars.size());

  Driver driver;
  PlayArea* level = nullptr;
  glm::vec3 carLast(0.0f);
  bool started = false;
  for (int f = 0; f < kFrames; ++f) {
    if (level && level->DM && level->RCCV3)
      driver.Drive(level->DM->node(), level->RCCV3->speed(), level->RCCV3->input);
    gPhysicsSeconds = 0.0;
    const auto t0 = Clock::now();
    world.Step(kDt);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    fig.frame.push_back(ms);
    fig.physics.push_back(gPhysicsSeconds * 1000.0);
    fig.other.push_back(ms - gPhysicsSeconds * 1000.0);
    if (!level) level = world.FindComponent<PlayArea>();
    if (level && level->DM) {
      const glm::vec3 p = level->DM->node().position();
      if (started) fig.distance += glm::length(p - carLast);
      started = true;
      carLast = p;
    }

    const Camera* camera = Camera::Main();
    if (!camera) continue;
    const glm::vec3 eye = camera->node().position();
    int inView = 0, unhidden = 0, activeCars = 0;
    for (Seen& s : cars) {
      if (!s.node) {
        s.active = s.inSight = false;
        continue;
      }
      const bool active = s.node->ActiveInHierarchy();
      const glm::vec3 p = s.node->position();
      bool framed = false, clear = false;
      float range = 0.0f;
      if (s.body) {
        const Bounds b = s.body->WorldBounds();
        range = glm::distance(eye, b.Center());
        framed = range <= Render::fogEnd && camera->CanSee(b, kAspect);
        if (framed)
          clear = std::none_of(buildings.begin(), buildings.end(),
                               [&](const Building& bd) { return bd.node->ActiveInHierarchy() && Blocks(bd, eye, b.Center()); });
      }
      const bool inSight = framed && clear;
      if (active && framed && range <= kViewRange) {
        ++inView;
        unhidden += clear ? 1 : 0;
      }
      // Appearing or vanishing where the player looks.
      // (The first frame shows every group the player starts in.)
      if (f > 0 && active != s.active && (active ? inSight : s.inSight)) ++(active ? fig.shownInSight : fig.hiddenInSight);
      if (active && s.active && glm::distance(p, s.last) > 5.0f && (inSight || s.inSight))
        ++(glm::distance(p, s.last) > 500.0f ? fig.poolJumpsInSight : fig.resetInSight);
      activeCars += active ? 1 : 0;
      s.active = active;
      s.inSight = active && inSight;
      s.last = p;
    }
    fig.inView.push_back(inView);
    fig.unhidden.push_back(unhidden);
    fig.active.push_back(activeCars);
  }
  for (const Seen& s : cars) fig.blasted += s.node ? 0 : 1;
  if (level && level->DM) fig.crashes = level->DM->collisionCount;
  return fig;
}

double ShareAtLeast(const std::vector<double>& v, double n) {
  if (v.empty()) return 0.0;
  return 100.0 * static_cast<double>(std::count_if(v.begin(), v.end(), [n](double x) { return x >= n; })) /
         static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("traffic_view_bench");
  Log::SetStderr(false);
  const bench::LevelSettings settings("traffic-view-bench");
  RegisterGame();

  std::vector<int> densities;
  for (int i = 1; i < argc; ++i) densities.push_back(std::atoi(argv[i]));
  if (densities.empty()) densities.push_back(GameOptions{}.trafficPerSegment);

  std::printf("traffic_view_bench (headless): %d frames of 1/60 s driving round four blocks; traffic cars within %.0f m "
              "of the camera and in its view\n",
              kFrames, kViewRange);
  std::printf("%5s %5s %9s | %11s %6s | %11s %6s | %11s | %7s %7s | %7s %7s %7s | %s\n", "/seg", "cars", "active50/max", "view p10/50/90",
              ">=3", "clear 10/50/90", ">=3", "pop in/out/reset", "frame50", "frame99", "phys50", "phys99", "rest50",
              "drove, crashes, blasted");
  for (int d : densities) {
    const Figures f = Run(d);
    std::printf("%5d %5d %4.0f %4.0f | %3.0f %3.0f %3.0f %5.1f%% | %3.0f %3.0f %3.0f %5.1f%% | %4d %4d %4d | %7.3f %7.3f | %7.3f %7.3f %7.3f | "
                "%.0f m, %d, %d\n",
                d, f.cars, Percentile(f.active, 0.5), Percentile(f.active, 1.0), Percentile(f.inView, 0.1), Percentile(f.inView, 0.5), Percentile(f.inView, 0.9),
                ShareAtLeast(f.inView, 3), Percentile(f.unhidden, 0.1), Percentile(f.unhidden, 0.5),
                Percentile(f.unhidden, 0.9), ShareAtLeast(f.unhidden, 3), f.shownInSight, f.hiddenInSight,
                f.resetInSight, Percentile(f.frame, 0.5), Percentile(f.frame, 0.99), Percentile(f.physics, 0.5),
                Percentile(f.physics, 0.99), Percentile(f.other, 0.5), f.distance, f.crashes, f.blasted);
    if (f.poolJumpsInSight) std::printf("      (%d cars came into sight with their segment's pooling jump)\n", f.poolJumpsInSight);
  }
  std::printf("goal: several cars in view most of the time (p50 >= 4), none appearing or vanishing in plain sight\n");
  return 0;
}
