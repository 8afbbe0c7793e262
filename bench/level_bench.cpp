// The real level "Main", headless (or in a window with --window): the car drives for 8 s, arms
// flight and takes off, climbs, flies straight through the city until 40 s, lands with the fly
// button and drives on, 60 s of game time in frames of 1/60 s. Prints the frame cost (p50, p99)
// split into the physics step and everything else, beside raw Bullet doing the same work in the
// same run (the level's static colliders grouped per road segment into sleeping compounds as our
// layer groups them, the segments pooled around the car, an equivalent raycast car on the street
// with a raycaster that skips its own chassis), the distance and contacts of both sides, and the
// peak memory; with a window, the draw calls and triangles per frame. The comparison runs on empty
// streets (raw Bullet drives the one car); a second run prints the same figures with the traffic.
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
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Presentation.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"
#include "engine/render/Render.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "game/Game.h"
#include "game/level/PlayArea.h"
#include "game/scenes/CityBuilder.h"
#include "game/scenes/TrafficBuilder.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/joystick/Joystick.h"
#include "plugins/vehicle/CarBuilder.h"
#include "plugins/vehicle/VehicleController.h"

using namespace flycar;
using namespace flycar::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 3600;

struct RawFigures {
  std::vector<double> costs;
  double distance = 0.0;
  long contactPoints = 0;  // summed over the steps
  long triggerPoints = 0;  // of them, between a trigger and another object
  long wheelHits = 0;      // wheels on the ground, summed over the steps
};

// One solid box of the player's car, placed relative to the car's node.
struct CarBox {
  glm::vec3 half;
  glm::vec3 position;
  glm::quat rotation;
};

struct WheelTuning {
  float stiffness = 30.0f, compression = 4.4f, relaxation = 2.3f, frictionSlip = 3.0f, rollInfluence = 0.1f;
};

// The static colliders of one root node, solid or trigger, in one compound.
struct RawGroup {
  const Node* root;
  bool trigger;
  bool pooled;  // a road segment
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionObject> object;
};

// The level's static box colliders grouped per root node (solid and trigger apart), added to
// the world: solids as static bodies, triggers asleep. Their box shapes go into `shapes`.
std::vector<RawGroup> AddStaticGroups(const World& world, btDiscreteDynamicsWorld& dynamics,
                                      std::vector<std::unique_ptr<btCollisionShape>>& shapes) {
  std::vector<RawGroup> groups;
  for (BoxCollider* box : world.FindComponents<BoxCollider>()) {
    if (box->attachedRigidBody() || !box->IsActiveAndEnabled()) continue;
    Node& n = box->node();
    const Node& root = n.root();
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const RawGroup& g) { return g.root == &root && g.trigger == box->isTrigger(); });
    if (it == groups.end()) {
      RawGroup g{&root, box->isTrigger(), root.name().rfind("RoadSegment", 0) == 0, std::make_unique<btCompoundShape>(true, 16),
                 nullptr};
      if (g.trigger) {
        g.object = std::make_unique<btCollisionObject>();
        g.object->setCollisionShape(g.compound.get());
        g.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      } else {
        g.object = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, g.compound.get()));
      }
      g.object->setWorldTransform(btTransform(Bt(root.rotation()), Bt(root.position())));
      groups.push_back(std::move(g));
      it = groups.end() - 1;
    }
    auto shape = std::make_unique<btBoxShape>(Bt(box->size() * n.lossyScale() * 0.5f));
    const glm::quat inv = glm::inverse(root.rotation());
    const glm::vec3 centre = n.TransformPoint(box->center());
    it->compound->addChildShape(btTransform(Bt(inv * n.rotation()), Bt(inv * (centre - root.position()))), shape.get());
    shapes.push_back(std::move(shape));
  }
  for (RawGroup& g : groups) {
    if (g.trigger) {
      dynamics.addCollisionObject(g.object.get(), btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      g.object->forceActivationState(ISLAND_SLEEPING);
    } else {
      dynamics.addRigidBody(static_cast<btRigidBody*>(g.object.get()));
    }
  }
  return groups;
}

// The start street, shifted by whole grid periods next to the city's middle segment now.
glm::vec3 StartStreet(const std::vector<RawGroup>& groups, const glm::vec3& carStart) {
  glm::vec3 middle(0.0f);
  int segments = 0;
  for (const RawGroup& g : groups)
    if (g.pooled && !g.trigger) {
      middle += g.root->position();
      ++segments;
    }
  if (segments) middle /= static_cast<float>(segments);
  return carStart + glm::vec3(std::round((middle.x - carStart.x) / city::kPeriodX) * city::kPeriodX, 0.0f,
                              std::round((middle.z - carStart.z) / city::kPeriodZ) * city::kPeriodZ);
}

// The segments' pooling: each road segment more than 750 m from the car jumps a grid period
// towards it.
void PoolSegments(std::vector<RawGroup>& groups, btDiscreteDynamicsWorld& dynamics, const btVector3& at) {
  for (RawGroup& g : groups) {
    if (!g.pooled) continue;
    btTransform t = g.object->getWorldTransform();
    btVector3 o = t.getOrigin();
    const btVector3 before = o;
    if (o.z() - at.z() > 750.0f) o.setZ(o.z() - city::kPeriodZ);
    else if (at.z() - o.z() > 750.0f) o.setZ(o.z() + city::kPeriodZ);
    if (o.x() - at.x() > 750.0f) o.setX(o.x() - city::kPeriodX);
    else if (at.x() - o.x() > 750.0f) o.setX(o.x() + city::kPeriodX);
    if (o == before) continue;
    t.setOrigin(o);
    g.object->setWorldTransform(t);
    dynamics.updateSingleAabb(g.object.get());
  }
}

// Raw Bullet doing what our layer does for the level: the static colliders of each root node
// (a road segment and its children) in one static compound, its triggers in another, asleep
// and with bounds updated only when they move; the road segments jump by a grid period towards
// the car once a second, as the level's pooling does; a 1500 kg raycast car of the same layout,
// on the same street as the player's car started on (shifted by whole grid periods to where the
// city is now), driving along it; stepped once per frame.
RawFigures RawBullet(const World& world, const glm::vec3& carStart, const glm::quat& carRotation, const WheelTuning& wt,
                     const std::vector<CarBox>& carBoxes, int steps) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &config);
  dynamics.setGravity({0, -9.81f, 0});
  dynamics.setForceUpdateAllAabbs(false);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<RawGroup> groups = AddStaticGroups(world, dynamics, shapes);
  const glm::vec3 start = StartStreet(groups, carStart);

  const CarLayout layout;
  // The same solid boxes as the player's car's compound (body, fans, doors), about its centre of mass.
  std::vector<std::unique_ptr<btBoxShape>> carShapes;
  btCompoundShape compound;
  for (const CarBox& box : carBoxes) {
    carShapes.push_back(std::make_unique<btBoxShape>(Bt(box.half)));
    compound.addChildShape(btTransform(Bt(box.rotation), Bt(box.position - layout.centerOfMass)), carShapes.back().get());
  }
  btVector3 inertia;
  compound.calculateLocalInertia(layout.mass, inertia);
  btDefaultMotionState motion(btTransform(Bt(carRotation), Bt(start + carRotation * layout.centerOfMass)));
  btRigidBody car(btRigidBody::btRigidBodyConstructionInfo(layout.mass, &motion, &compound, inertia));
  car.setActivationState(DISABLE_DEACTIVATION);
  dynamics.addRigidBody(&car);
  RawRaycaster raycaster(dynamics, &car);
  btRaycastVehicle::btVehicleTuning tuning;
  btRaycastVehicle vehicle(tuning, &car, &raycaster);
  vehicle.setCoordinateSystem(0, 1, 2);
  dynamics.addAction(&vehicle);
  for (int i = 0; i < 4; ++i) {
    const float x = (i % 2 ? 0.5f : -0.5f) * layout.track, z = (i < 2 ? 0.5f : -0.5f) * layout.wheelBase;
    btWheelInfo& info = vehicle.addWheel(btVector3(x, layout.wheelTop, z) - Bt(layout.centerOfMass), {0, -1, 0},
                                         {-1, 0, 0}, layout.suspension, layout.wheelRadius, tuning, i < 2);
    // The same suspension and grip as the player's car's wheels.
    info.m_maxSuspensionTravelCm = layout.suspension * 100.0f;
    info.m_suspensionStiffness = wt.stiffness;
    info.m_wheelsDampingCompression = wt.compression;
    info.m_wheelsDampingRelaxation = wt.relaxation;
    info.m_frictionSlip = wt.frictionSlip;
    info.m_rollInfluence = wt.rollInfluence;
    info.m_maxSuspensionForce = layout.mass * 9.81f * 20.0f;
  }
  RawFigures f;
  f.costs.reserve(static_cast<std::size_t>(steps));
  btVector3 last = car.getWorldTransform().getOrigin();
  for (int s = 0; s < steps; ++s) {
    // Up to 100 km/h, as the player's car drives.
    const float force = car.getLinearVelocity().length() < 100.0f / 3.6f ? 1500.0f : 0.0f;
    for (int w = 2; w < 4; ++w) vehicle.applyEngineForce(force, w);
    const auto t0 = Clock::now();
    if (s % 60 == 0) PoolSegments(groups, dynamics, car.getWorldTransform().getOrigin());  // once a second
    dynamics.stepSimulation(kDt, 0, kDt);
    f.costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      f.contactPoints += m->getNumContacts();
      if (!m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse()) f.triggerPoints += m->getNumContacts();
    }
    for (int w = 0; w < 4; ++w) f.wheelHits += vehicle.getWheelInfo(w).m_raycastInfo.m_isInContact ? 1 : 0;
    const btVector3 now = car.getWorldTransform().getOrigin();
    f.distance += (now - last).length();
    last = now;
  }
  dynamics.removeAction(&vehicle);
  dynamics.removeRigidBody(&car);
  for (RawGroup& g : groups) dynamics.removeCollisionObject(g.object.get());
  return f;
}

// One 60 s run of the level with `trafficPerSegment` traffic cars per city segment, and raw
// Bullet doing the same drive when asked.
struct LevelRun {
  std::vector<double> frame, physics, other;
  std::vector<int> drawCalls;
  std::vector<double> triangles;
  RawFigures raw;
  double ourDistance = 0.0;
  long ourContactPoints = 0, ourWheelHits = 0;
  int segmentJumps = 0;
  long ourTriggerOverlaps = 0;  // summed over the steps
  std::vector<CarBox> carBoxes;  // the player's car's solid boxes at its start
};

LevelRun RunLevel(bool windowed, int trafficPerSegment, bool withRaw) {
  LevelRun run;
  auto& [frame, physics, other, drawCalls, triangles, raw, ourDistance, ourContactPoints, ourWheelHits, segmentJumps,
         ourTriggerOverlaps, carBoxes] = run;
  Random::Seed(1);
  {
    World world;
    InstallPresentationSystems(world, !windowed, false);
    world.AddSystem<PhysicsStart>();
    world.AddSystem<PhysicsStop>();
    RegisterGame({.trafficPerSegment = trafficPerSegment});
    world.LoadSceneNow("Main");
    const glm::vec3 firstSegment = world.Find("RoadSegment0")->position();
    PlayArea* level = nullptr;
    int flyingFrames = 0;
    float highest = 0.0f;
    bool started = false;
    glm::vec3 carStart(0.0f), carLast(0.0f);
    glm::quat carRotation(1, 0, 0, 0);
    WheelTuning tuning;
    PhysicsWorld* physicsWorld = PhysicsWorld::Of(world);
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
        const Node& carNode = level->DM->node();
        highest = std::max(highest, carNode.position().y);
        if (!started) {
          started = true;
          carStart = carLast = carNode.position();
          carRotation = carNode.rotation();
          const RigidBody* body = carNode.GetComponent<RigidBody>();
          const glm::quat inv = glm::inverse(carNode.rotation());
          for (const BoxCollider* box : carNode.GetComponentsInChildren<BoxCollider>())
            if (box->attachedRigidBody() == body && !box->isTrigger() && box->IsActiveAndEnabled())
              carBoxes.push_back(CarBox{box->size() * box->node().lossyScale() * 0.5f,
                                        inv * (box->node().TransformPoint(box->center()) - carNode.position()),
                                        inv * box->node().rotation()});
          if (const Wheel* w = carNode.GetComponentInChildren<Wheel>())
            tuning = WheelTuning{w->suspensionStiffness, w->suspensionCompression, w->suspensionRelaxation, w->frictionSlip,
                                 w->rollInfluence};
        }
        ourDistance += glm::length(carNode.position() - carLast);
        carLast = carNode.position();
        ourContactPoints += physicsWorld ? physicsWorld->ContactPointCount() : 0;
        ourTriggerOverlaps += physicsWorld ? physicsWorld->TriggerOverlapCount() : 0;
        WheelHit hit;
        for (const Wheel* wheel : carNode.GetComponentsInChildren<Wheel>()) ourWheelHits += wheel->GroundHit(hit) ? 1 : 0;
      }
    }
    const glm::vec3 segmentNow = world.Find("RoadSegment0")->position();
    segmentJumps = static_cast<int>(std::round(std::abs(segmentNow.z - firstSegment.z) / 1320.62f +
                                               std::abs(segmentNow.x - firstSegment.x) / 1100.24f));
    const DriveMe& car = *level->DM;
    std::printf("%s: car after 60 s: position (%.1f, %.1f, %.1f), crashes %d; flew %.1f s, highest %.1f\n",
                trafficPerSegment ? "with traffic" : "empty streets", car.node().position().x, car.node().position().y, car.node().position().z, car.collisionCount,
                flyingFrames * kDt, highest);
    if (withRaw) raw = RawBullet(world, carStart, carRotation, tuning, carBoxes, kFrames);
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("level_bench");
  const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
  Log::SetStderr(false);
  const bench::LevelSettings settings("level-bench");
  if (windowed && !Window::Open(1032, 600, "level bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    return 1;
  }
  // The comparison with raw Bullet drives one car through empty streets, as the raw side does;
  // the second run is the level a player meets, with its traffic.
  const int traffic = GameOptions{}.trafficPerSegment;
  const LevelRun empty = RunLevel(windowed, 0, true);
  const LevelRun busy = RunLevel(windowed, traffic, false);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto& [frame, physics, other, drawCalls, triangles, raw, ourDistance, ourContactPoints, ourWheelHits, segmentJumps,
                     ourTriggerOverlaps, carBoxes] = empty;
  const double p50 = Percentile(frame, 0.5), p99 = Percentile(frame, 0.99);
  const double raw50 = Percentile(raw.costs, 0.5), raw99 = Percentile(raw.costs, 0.99);
  std::printf("level_bench (%s): %d frames of 1/60 s, empty streets\n", windowed ? "window" : "headless", kFrames);
  std::printf("  whole frame    p50 %7.3f ms   p99 %7.3f ms\n", p50, p99);
  std::printf("  physics step   p50 %7.3f ms   p99 %7.3f ms\n", Percentile(physics, 0.5), Percentile(physics, 0.99));
  std::printf("  everything else p50 %6.3f ms   p99 %7.3f ms\n", Percentile(other, 0.5), Percentile(other, 0.99));
  std::printf("  raw Bullet step p50 %6.3f ms   p99 %7.3f ms\n", raw50, raw99);
  std::printf("  work done: ours drove/flew %.0f m, %ld contact points, %ld trigger overlaps, %ld wheel-steps on the ground;\n"
              "             raw Bullet drove %.0f m, %ld contact points of which %ld for triggers, %ld wheel-steps on the ground\n"
              "  (the same car: its %zu solid boxes; raw Bullet finds trigger pairs with full contact manifolds, the\n"
              "   standard way; our layer tests them for overlap only; ours flies part of the run, raw drives)\n",
              ourDistance, ourContactPoints, ourTriggerOverlaps, ourWheelHits, raw.distance, raw.contactPoints,
              raw.triggerPoints, raw.wheelHits, carBoxes.size());
  std::printf("  whole frame / raw Bullet: p50 %.2fx  p99 %.2fx (goal <= 1.5x)\n", raw50 > 0 ? p50 / raw50 : 0.0,
              raw99 > 0 ? p99 / raw99 : 0.0);
  std::printf("  physics step / raw Bullet: p50 %.2fx  p99 %.2fx\n", raw50 > 0 ? Percentile(physics, 0.5) / raw50 : 0.0,
              raw99 > 0 ? Percentile(physics, 0.99) / raw99 : 0.0);
  std::printf("  road segment 0 jumped %d period(s)\n", segmentJumps);
  if (windowed)
    std::printf("  draw calls p50 %.0f max %.0f (goal <= 300); triangles p50 %.0f\n",
                Percentile(std::vector<double>(drawCalls.begin(), drawCalls.end()), 0.5),
                drawCalls.empty() ? 0.0 : static_cast<double>(*std::max_element(drawCalls.begin(), drawCalls.end())),
                Percentile(triangles, 0.5));
  std::printf("level_bench (%s): with traffic, %d cars per segment\n", windowed ? "window" : "headless", traffic);
  std::printf("  whole frame    p50 %7.3f ms   p99 %7.3f ms\n", Percentile(busy.frame, 0.5), Percentile(busy.frame, 0.99));
  std::printf("  physics step   p50 %7.3f ms   p99 %7.3f ms\n", Percentile(busy.physics, 0.5),
              Percentile(busy.physics, 0.99));
  std::printf("  everything else p50 %6.3f ms   p99 %7.3f ms\n", Percentile(busy.other, 0.5), Percentile(busy.other, 0.99));
  std::printf("  work done: drove/flew %.0f m, %ld contact points, %ld trigger overlaps\n", busy.ourDistance,
              busy.ourContactPoints, busy.ourTriggerOverlaps);
  if (windowed)
    std::printf("  draw calls p50 %.0f max %.0f; triangles p50 %.0f\n",
                Percentile(std::vector<double>(busy.drawCalls.begin(), busy.drawCalls.end()), 0.5),
                busy.drawCalls.empty() ? 0.0
                                       : static_cast<double>(*std::max_element(busy.drawCalls.begin(), busy.drawCalls.end())),
                Percentile(busy.triangles, 0.5));
  std::printf("  peak memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
