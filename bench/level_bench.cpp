// The real level "Main", headless (or in a window with --window): the car drives for 8 s, arms
// flight and takes off, climbs, flies straight through the city until 40 s, lands with the fly
// button and drives on, 60 s of game time in frames of 1/60 s. Prints the frame cost (p50, p99)
// split into the physics step and everything else, beside raw Bullet stepping the same static
// colliders and an equivalent raycast car in the same run, and the peak memory; with a window,
// the draw calls and triangles per frame.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/Log.h"
#include "engine/Presentation.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Render.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "game/Game.h"
#include "game/level/PlayArea.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/joystick/Joystick.h"
#include "plugins/vehicle/CarBuilder.h"
#include "plugins/vehicle/VehicleController.h"

using namespace flycar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 3600;

// Time spent in the physics systems' fixed steps: one system before the physics step, one after.
double gPhysicsSeconds = 0.0;
Clock::time_point gPhysicsStart;
struct PhysicsStart : System {
  void FixedStep(float) override { gPhysicsStart = Clock::now(); }
  int Order() const override { return -1000; }
};
struct PhysicsStop : System {
  void FixedStep(float) override {
    gPhysicsSeconds += std::chrono::duration<double>(Clock::now() - gPhysicsStart).count();
  }
  int Order() const override { return 1000; }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5));
  return v[i];
}

btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

// Raw Bullet: the level's static colliders and triggers where they are now, and a 1500 kg
// raycast car of the same layout driving along the street, stepped once per frame.
std::vector<double> RawBullet(const World& world, int steps) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &config);
  dynamics.setGravity({0, -9.81f, 0});
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (BoxCollider* box : world.FindComponents<BoxCollider>()) {
    if (box->attachedRigidBody()) continue;
    const Node& n = box->node();
    auto shape = std::make_unique<btBoxShape>(Bt(box->size() * n.lossyScale() * 0.5f));
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape.get());
    object->setWorldTransform(btTransform(Bt(n.rotation()), Bt(n.position() + n.rotation() * box->center())));
    if (box->isTrigger()) object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    dynamics.addCollisionObject(object.get());
    shapes.push_back(std::move(shape));
    objects.push_back(std::move(object));
  }
  const CarLayout layout;
  auto chassis = std::make_unique<btBoxShape>(Bt(layout.bodySize * 0.5f));
  btCompoundShape compound;
  compound.addChildShape(btTransform(btQuaternion::getIdentity(), Bt(layout.bodyCenter - layout.centerOfMass)), chassis.get());
  btVector3 inertia;
  compound.calculateLocalInertia(layout.mass, inertia);
  btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.3f, 10) + Bt(layout.centerOfMass)));
  btRigidBody car(btRigidBody::btRigidBodyConstructionInfo(layout.mass, &motion, &compound, inertia));
  car.setActivationState(DISABLE_DEACTIVATION);
  dynamics.addRigidBody(&car);
  btDefaultVehicleRaycaster raycaster(&dynamics);
  btRaycastVehicle::btVehicleTuning tuning;
  btRaycastVehicle vehicle(tuning, &car, &raycaster);
  vehicle.setCoordinateSystem(0, 1, 2);
  dynamics.addAction(&vehicle);
  for (int i = 0; i < 4; ++i) {
    const float x = (i % 2 ? 0.5f : -0.5f) * layout.track, z = (i < 2 ? 0.5f : -0.5f) * layout.wheelBase;
    vehicle.addWheel(btVector3(x, layout.wheelTop, z) - Bt(layout.centerOfMass), {0, -1, 0}, {-1, 0, 0},
                     layout.suspension, layout.wheelRadius, tuning, i < 2);
  }
  std::vector<double> costs;
  costs.reserve(steps);
  for (int s = 0; s < steps; ++s) {
    for (int w = 2; w < 4; ++w) vehicle.applyEngineForce(1500.0f, w);
    const auto t0 = Clock::now();
    dynamics.stepSimulation(kDt, 0, kDt);
    costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  dynamics.removeAction(&vehicle);
  dynamics.removeRigidBody(&car);
  for (auto& o : objects) dynamics.removeCollisionObject(o.get());
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
  Log::SetStderr(false);
  const auto dir = std::filesystem::temp_directory_path() / ("flycar-level-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SettingsStore store;
  store.Open(dir);
  Settings::Use(&store);
  Settings::SetInt("CarLock0", 1);
  Settings::SetInt("UserCar", 0);
  Settings::SetInt("Mode", 0);  // no end by time or fuel
  Random::Seed(1);
  if (windowed && !Window::Open(1032, 600, "level bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    return 1;
  }

  std::vector<double> frame, physics, other;
  std::vector<int> drawCalls;
  std::vector<double> triangles;
  std::vector<double> raw;
  int segmentJumps = 0;
  {
    World world;
    InstallPresentationSystems(world, !windowed, false);
    world.AddSystem<PhysicsStart>();
    world.AddSystem<PhysicsStop>();
    RegisterGame();
    world.LoadSceneNow("Main");
    const glm::vec3 firstSegment = world.Find("RoadSegment0")->position();
    PlayArea* level = nullptr;
    int flyingFrames = 0;
    float highest = 0.0f;
    for (int f = 0; f < kFrames; ++f) {
      const double t = f * kDt;
      if (level && level->DM && level->RCCV3) {
        DriveMe& car = *level->DM;
        VehicleInput& input = level->RCCV3->input;
        input.throttle = 1.0f;
        if (f == static_cast<int>(8.0 / kDt)) level->FlyingClick();  // arm: takes off at 45 km/h
        // Pull the stick back to climb, then let go: the car levels out.
        if (Joystick* stick = level->joyStick ? level->joyStick->GetComponent<Joystick>() : nullptr; stick && stick->knob)
          stick->knob->SetLocalPosition({0.0f, car.IsTriger && t < 11.0 ? 0.3f * stick->radius : 0.0f, 0.0f});
        if (f == static_cast<int>(40.0 / kDt) && car.IsFlyCar) level->FlyingClick();  // land
      }
      gPhysicsSeconds = 0.0;
      const auto t0 = Clock::now();
      world.Step(kDt);
      if (windowed) Window::Swap();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      frame.push_back(ms);
      physics.push_back(gPhysicsSeconds * 1000.0);
      other.push_back(ms - gPhysicsSeconds * 1000.0);
      if (windowed) {
        drawCalls.push_back(Render::LastStats().drawCalls);
        triangles.push_back(static_cast<double>(Render::LastStats().triangles));
      }
      if (!level) level = world.FindComponent<PlayArea>();
      if (level && level->DM) {
        flyingFrames += level->DM->IsFlyCar ? 1 : 0;
        highest = std::max(highest, level->DM->node().position().y);
      }
    }
    const glm::vec3 segmentNow = world.Find("RoadSegment0")->position();
    segmentJumps = static_cast<int>(std::round(std::abs(segmentNow.z - firstSegment.z) / 1320.62f +
                                               std::abs(segmentNow.x - firstSegment.x) / 1100.24f));
    const DriveMe& car = *level->DM;
    std::printf("car after 60 s: position (%.1f, %.1f, %.1f), crashes %d; flew %.1f s, highest %.1f\n",
                car.node().position().x, car.node().position().y, car.node().position().z, car.collisionCount,
                flyingFrames * kDt, highest);
    raw = RawBullet(world, kFrames);
  }
  Settings::Use(nullptr);
  std::filesystem::remove_all(dir);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double p50 = Percentile(frame, 0.5), p99 = Percentile(frame, 0.99);
  const double raw50 = Percentile(raw, 0.5), raw99 = Percentile(raw, 0.99);
  std::printf("level_bench (%s): %d frames of 1/60 s\n", windowed ? "window" : "headless", kFrames);
  std::printf("  whole frame    p50 %7.3f ms   p99 %7.3f ms\n", p50, p99);
  std::printf("  physics step   p50 %7.3f ms   p99 %7.3f ms\n", Percentile(physics, 0.5), Percentile(physics, 0.99));
  std::printf("  everything else p50 %6.3f ms   p99 %7.3f ms\n", Percentile(other, 0.5), Percentile(other, 0.99));
  std::printf("  raw Bullet step p50 %6.3f ms   p99 %7.3f ms\n", raw50, raw99);
  std::printf("  whole frame / raw Bullet: p50 %.2fx  p99 %.2fx (goal <= 1.5x)\n", raw50 > 0 ? p50 / raw50 : 0.0,
              raw99 > 0 ? p99 / raw99 : 0.0);
  std::printf("  road segment 0 jumped %d period(s)\n", segmentJumps);
  std::printf("  peak memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
  if (windowed)
    std::printf("  draw calls p50 %.0f max %.0f (goal <= 300); triangles p50 %.0f\n",
                Percentile(std::vector<double>(drawCalls.begin(), drawCalls.end()), 0.5),
                drawCalls.empty() ? 0.0 : static_cast<double>(*std::max_element(drawCalls.begin(), drawCalls.end())),
                Percentile(triangles, 0.5));
  return 0;
}
