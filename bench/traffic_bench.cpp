// The real level "Main" headless with N traffic cars driving their loops (N about 50, 300 and
// 1000, and the default density), 20 s of game time in frames of 1/60 s, the player's car waiting
// at its start. Prints per N the frame cost (p50, p99) split into the physics step and
// everything else, beside raw Bullet stepping the same vehicles (a raycast car per traffic car
// and the player's car, on the level's static colliders) in the same run, and the cost per car.
// With --window (under Xvfb) it also prints the draw calls of the level at the default density.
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
#include "engine/physics/Wheel.h"
#include "engine/render/Render.h"
#include "engine/render/Window.h"
#include "game/Game.h"
#include "game/level/PlayArea.h"
#include "game/scenes/TrafficBuilder.h"
#include "game/traffic/AICarDriving.h"
#include "plugins/vehicle/CarBuilder.h"
#include "plugins/vehicle/VehicleController.h"

using namespace flycar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 1200;
constexpr int kWarmup = 60;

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

// A raycast car as Bullet alone builds it: body, box chassis and four wheels, where a car of
// the level stands now.
struct RawCar {
  std::unique_ptr<btBoxShape> chassis;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btRaycastVehicle> vehicle;
  float force = 0.0f;
};

// Raw Bullet: the level's static colliders and triggers where they are now, and one raycast car
// for each car of the level (traffic and player) with its mass, box and wheels.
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
  btDefaultVehicleRaycaster raycaster(&dynamics);
  btRaycastVehicle::btVehicleTuning tuning;
  std::vector<RawCar> cars;
  for (RigidBody* b : world.FindComponents<RigidBody>()) {
    const auto wheels = b->node().GetComponentsInChildren<Wheel>();
    const auto* box = b->node().GetComponent<BoxCollider>();
    if (wheels.size() != 4 || !box) continue;
    RawCar car;
    const glm::vec3 com = b->centerOfMass();
    car.chassis = std::make_unique<btBoxShape>(Bt(box->size() * 0.5f));
    car.compound = std::make_unique<btCompoundShape>();
    car.compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(box->center() - com)), car.chassis.get());
    btVector3 inertia;
    car.compound->calculateLocalInertia(b->mass(), inertia);
    car.motion = std::make_unique<btDefaultMotionState>(
        btTransform(Bt(b->node().rotation()), Bt(b->node().position() + b->node().rotation() * com)));
    car.body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(b->mass(), car.motion.get(),
                                                                                       car.compound.get(), inertia));
    car.body->setActivationState(DISABLE_DEACTIVATION);
    dynamics.addRigidBody(car.body.get());
    car.vehicle = std::make_unique<btRaycastVehicle>(tuning, car.body.get(), &raycaster);
    car.vehicle->setCoordinateSystem(0, 1, 2);
    dynamics.addAction(car.vehicle.get());
    for (const Wheel* w : wheels) {
      const glm::vec3 local = w->node().localPosition();
      car.vehicle->addWheel(Bt(local - com), {0, -1, 0}, {-1, 0, 0}, w->suspensionDistance(), w->radius(), tuning,
                            local.z > 0.0f);
    }
    car.force = 0.5f * b->mass();
    cars.push_back(std::move(car));
  }
  std::vector<double> costs;
  costs.reserve(static_cast<std::size_t>(steps));
  for (int s = 0; s < steps; ++s) {
    for (RawCar& car : cars)
      for (int w = 0; w < 4; ++w) car.vehicle->applyEngineForce(car.force * 0.25f, w);
    const auto t0 = Clock::now();
    dynamics.stepSimulation(kDt, 0, kDt);
    costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  for (RawCar& car : cars) {
    dynamics.removeAction(car.vehicle.get());
    dynamics.removeRigidBody(car.body.get());
  }
  for (auto& o : objects) dynamics.removeCollisionObject(o.get());
  return costs;
}

struct Result {
  int cars = 0, driving = 0;
  double p50 = 0, p99 = 0, phys50 = 0, phys99 = 0, other50 = 0, other99 = 0, raw50 = 0, raw99 = 0;
  double draw50 = 0, drawMax = 0;
};

Result Run(int carsPerSegment, bool windowed) {
  traffic::carsPerSegment = carsPerSegment;
  Result r;
  std::vector<double> frame, physics, other, draws;
  World world;
  InstallPresentationSystems(world, !windowed, false);
  world.AddSystem<PhysicsStart>();
  world.AddSystem<PhysicsStop>();
  world.LoadSceneNow("Main");
  // The player's car waits at its start, in the middle of the city: every segment's zone holds
  // it, so all N cars drive the whole run.
  PlayArea* level = nullptr;
  for (int f = 0; f < kFrames; ++f) {
    gPhysicsSeconds = 0.0;
    const auto t0 = Clock::now();
    world.Step(kDt);
    if (windowed) Window::Swap();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!level) level = world.FindComponent<PlayArea>();
    if (f < kWarmup) continue;
    frame.push_back(ms);
    physics.push_back(gPhysicsSeconds * 1000.0);
    other.push_back(ms - gPhysicsSeconds * 1000.0);
    if (windowed) draws.push_back(Render::LastStats().drawCalls);
  }
  for (AICarDriving* car : world.FindComponents<AICarDriving>()) {
    ++r.cars;
    r.driving += car->Speed > 10.0f ? 1 : 0;
  }
  r.p50 = Percentile(frame, 0.5);
  r.p99 = Percentile(frame, 0.99);
  r.phys50 = Percentile(physics, 0.5);
  r.phys99 = Percentile(physics, 0.99);
  r.other50 = Percentile(other, 0.5);
  r.other99 = Percentile(other, 0.99);
  const auto raw = RawBullet(world, kFrames - kWarmup);
  r.raw50 = Percentile(raw, 0.5);
  r.raw99 = Percentile(raw, 0.99);
  if (windowed) {
    r.draw50 = Percentile(draws, 0.5);
    r.drawMax = draws.empty() ? 0.0 : *std::max_element(draws.begin(), draws.end());
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
  Log::SetStderr(false);
  const auto dir = std::filesystem::temp_directory_path() / ("flycar-traffic-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SettingsStore store;
  store.Open(dir);
  Settings::Use(&store);
  Settings::SetInt("CarLock0", 1);
  Settings::SetInt("UserCar", 0);
  Settings::SetInt("Mode", 0);
  Random::Seed(1);
  RegisterGame();
  if (windowed && !Window::Open(1032, 600, "traffic bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    return 1;
  }

  const int defaultDensity = traffic::carsPerSegment;
  std::printf("traffic_bench (%s): %d frames of 1/60 s per run, first %d not counted; all times ms\n",
              windowed ? "window" : "headless", kFrames, kWarmup);
  std::printf("%6s %7s | %7s %7s | %7s %7s | %7s %7s | %7s %7s | %6s %6s | %9s %9s\n", "cars", "driving", "frame50",
              "frame99", "phys50", "phys99", "rest50", "rest99", "raw50", "raw99", "ph/raw", "fr/raw", "us/car",
              "raw us/car");
  std::vector<int> densities = {6, 33, 111};  // 54, 297 and 999 cars over the nine segments
  if (windowed) densities = {defaultDensity};
  else densities.push_back(defaultDensity);
  for (int perSegment : densities) {
    const Result r = Run(perSegment, windowed);
    const double n = std::max(1, r.cars);
    std::printf("%6d %7d | %7.3f %7.3f | %7.3f %7.3f | %7.3f %7.3f | %7.3f %7.3f | %5.2fx %5.2fx | %9.2f %9.2f\n",
                r.cars, r.driving, r.p50, r.p99, r.phys50, r.phys99, r.other50, r.other99, r.raw50, r.raw99,
                r.raw50 > 0 ? r.phys50 / r.raw50 : 0.0, r.raw50 > 0 ? r.p50 / r.raw50 : 0.0, r.p50 * 1000.0 / n,
                r.raw50 * 1000.0 / n);
    if (windowed)
      std::printf("  default density (%d cars): draw calls p50 %.0f, max %.0f (goal <= 300)\n", r.cars, r.draw50,
                  r.drawMax);
  }
  std::printf("goals: 300 cars with the player's within 1.2x raw physics and under 4 ms a frame; cost linear in N\n");
  Settings::Use(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
