// Physics layer costs beside raw Bullet over the same objects:
//  - one physics step of 100 to 2000 four-wheeled cars driving on a city-sized static triangle
//    mesh: our layer (RigidBody, BoxCollider, four Wheels, node write-back, contact tracking)
//    against a bare btDiscreteDynamicsWorld with the same bodies and btRaycastVehicles;
//  - moving a road segment with 500 static child colliders by one grid period, against one
//    step of 100 cars.
//  - the same cars in two blocks that meet in a crossing and pile up (car-car contacts), 100 to
//    2000 cars.
// Both sides do the same work: the same floor mesh (a quantized BVH triangle mesh), the same
// chassis (a box in a compound, offset so that the centre of mass sits 0.3 m above the car's
// origin), mass, friction (0.6, our colliders' default), damping (angular 0.05, our bodies'
// default), the same raycast vehicles (four wheels, tuning and drive; rays that skip the car's
// own chassis), Bullet's default dynamic-tree broadphase, sequential-impulse solver and
// collision configuration, one 1/60 s step per frame, the same warm-up and measured steps.
// Differences that belong to our layer and are counted against it: each body owns its compound
// and box (raw Bullet shares one chassis shape among all cars, as a hand-written program would);
// the wheels update before the solver instead of as an action after it; the node write-back,
// wheel read-back and contact tracking. Times are the thread's CPU time (the machine is often
// busy; wall time is printed beside it), in alternating blocks; the medians are compared.
// Goals: our layer within 1.15× raw Bullet at every size; a segment move within 1% of a 100-car
// step. --quick measures a third of the steps; --profile ours|raw CARS circles|crossing [STEPS]
// steps one side alone (for a profiler; 300 measured steps unless given) and prints its mean
// step time.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"

using namespace flycar;
using namespace flycar::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kWarmup = 60;
constexpr int kMeasured = 300;
constexpr float kCity = 2000.0f;  // metres across
constexpr int kCells = 160;       // grid cells per side (51,200 triangles)
constexpr float kMass = 1200.0f;
const glm::vec3 kChassis{1.8f, 0.6f, 4.0f};
const glm::vec3 kChassisCentre{0.0f, 0.7f, 0.0f};
const glm::vec3 kCom{0.0f, 0.3f, 0.0f};
const glm::vec3 kWheels[4] = {{-0.8f, 0.6f, 1.3f}, {0.8f, 0.6f, 1.3f}, {-0.8f, 0.6f, -1.3f}, {0.8f, 0.6f, -1.3f}};
constexpr float kRadius = 0.35f, kSuspension = 0.3f, kTorque = 300.0f;
constexpr float kFriction = 0.6f, kAngularDamping = 0.05f;  // our colliders' and bodies' defaults

// A gently rolling city floor: a grid of triangles.
std::shared_ptr<TriangleMesh> CityMesh() {
  auto mesh = std::make_shared<TriangleMesh>();
  const float step = kCity / kCells;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      const float px = -kCity / 2 + x * step, pz = -kCity / 2 + z * step;
      mesh->vertices.push_back({px, 0.15f * std::sin(px * 0.05f) * std::cos(pz * 0.05f), pz});
    }
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      const std::uint32_t a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
    }
  return mesh;
}

// Two ways to drive: every car on its own circle, never touching another; or two blocks of
// cars, one heading along +x and one along +z, that meet and pile up in a crossing.
enum class Scenario { Circles, Crossing };

struct Placement {
  glm::vec3 position;
  float yaw;    // degrees about y
  float steer;  // front wheels, degrees
};

Placement CarPlace(int i, int count, Scenario scenario) {
  if (scenario == Scenario::Circles) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    return {{-300.0f + (i % side) * 12.0f, 0.4f, -300.0f + (i / side) * 14.0f}, 0.0f, 8.0f};
  }
  const int half = (count + 1) / 2, k = i / 2;
  const int lanes = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(half))));
  const float across = (k % lanes) * 4.0f - (lanes - 1) * 2.0f, back = 8.0f + (k / lanes) * 7.0f;
  if (i % 2 == 0) return {{-back, 0.4f, across}, 90.0f, 0.0f};  // heading +x
  return {{across, 0.4f, -back}, 0.0f, 0.0f};                    // heading +z
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's CPU time in ms: unlike wall time it leaves out the time other processes hold
// the core, which on a loaded machine is most of the noise.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Our layer: a world with the physics system, a MeshCollider floor and component cars.
struct OurCars {
  OurCars(int cars, const std::shared_ptr<TriangleMesh>& mesh, Scenario scenario) {
    physics = &PhysicsWorld::Install(world);
    world.CreateNode("City").AddComponent<MeshCollider>(mesh);
    for (int i = 0; i < cars; ++i) {
      const Placement place = CarPlace(i, cars, scenario);
      Node& car = world.CreateNode("car");
      car.SetPositionAndRotation(place.position, glm::angleAxis(glm::radians(place.yaw), glm::vec3(0, 1, 0)));
      car.AddComponent<BoxCollider>(kChassis).SetCenter(kChassisCentre);
      auto& body = car.AddComponent<RigidBody>();
      body.SetMass(kMass);
      body.SetCenterOfMass(kCom);
      bodies.push_back(&body);
      for (int w = 0; w < 4; ++w) {
        Node& wn = car.CreateChild("wheel");
        wn.SetLocalPosition(kWheels[w]);
        auto& wheel = wn.AddComponent<Wheel>();
        wheel.motorTorque = kTorque;
        wheel.steerAngle = w < 2 ? place.steer : 0.0f;
      }
    }
  }
  void Step() {
    world.Step(kDt);
    contactPoints += physics->ContactPointCount();
    ++steps;
  }
  long PhysicsSteps() const { return physics->steps(); }
  double MeanKmh() const {
    double kmh = 0.0;
    for (RigidBody* b : bodies) kmh += glm::length(b->velocity()) * 3.6 / static_cast<double>(bodies.size());
    return kmh;
  }
  // The sum of the cars' coordinates: equal in two runs only if every step came out the same.
  double Checksum() const {
    double sum = 0.0;
    for (RigidBody* b : bodies) {
      const glm::vec3 p = b->node().position();
      sum += static_cast<double>(p.x) + p.y + p.z;
    }
    return sum;
  }

  World world;
  PhysicsWorld* physics = nullptr;
  long contactPoints = 0;
  long steps = 0;
  std::vector<RigidBody*> bodies;
};

// Raw Bullet: the same floor, bodies (compound chassis with the same centre of mass) and
// raycast vehicles with the same wheels, tuning and drive.
struct RawCars {
  RawCars(int cars, const std::shared_ptr<TriangleMesh>& mesh, Scenario scenario)
      : dispatcher(&config), dynamics(&dispatcher, &broadphase, &solver, &config),
        box(btVector3(kChassis.x / 2, kChassis.y / 2, kChassis.z / 2)) {
    dynamics.setGravity(btVector3(0, -9.81f, 0));
    dynamics.setForceUpdateAllAabbs(false);
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(mesh->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
    part.m_numVertices = static_cast<int>(mesh->vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
    part.m_vertexStride = sizeof(glm::vec3);
    arrays.addIndexedMesh(part, PHY_INTEGER);
    cityShape = std::make_unique<btBvhTriangleMeshShape>(&arrays, true, true);
    city = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, cityShape.get()));
    city->setFriction(kFriction);
    dynamics.addRigidBody(city.get());

    chassis.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, kChassisCentre.y - kCom.y, 0)), &box);
    btVector3 inertia;
    chassis.calculateLocalInertia(kMass, inertia);
    btRaycastVehicle::btVehicleTuning tuning;
    for (int i = 0; i < cars; ++i) {
      const Placement place = CarPlace(i, cars, scenario);
      const glm::vec3 p = place.position;
      auto body = std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(kMass, nullptr, &chassis, inertia));
      body->setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), glm::radians(place.yaw)),
                                          btVector3(p.x, p.y + kCom.y, p.z)));
      body->setActivationState(DISABLE_DEACTIVATION);
      body->setFriction(kFriction);
      body->setDamping(0.0f, kAngularDamping);
      dynamics.addRigidBody(body.get());
      raycasters.push_back(std::make_unique<RawRaycaster>(dynamics, body.get()));
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), raycasters.back().get());
      vehicle->setCoordinateSystem(0, 1, 2);
      for (int w = 0; w < 4; ++w) {
        btWheelInfo& info = vehicle->addWheel(
            btVector3(kWheels[w].x, kWheels[w].y - kCom.y, kWheels[w].z), btVector3(0, -1, 0),
            btVector3(-1, 0, 0), kSuspension, kRadius, tuning, w < 2);
        info.m_suspensionStiffness = 30.0f;
        info.m_wheelsDampingCompression = 4.4f;
        info.m_wheelsDampingRelaxation = 2.3f;
        info.m_frictionSlip = 3.0f;
        info.m_rollInfluence = 0.1f;
        info.m_maxSuspensionTravelCm = kSuspension * 100.0f;
        info.m_maxSuspensionForce = kMass * 9.81f * 20.0f;
        vehicle->applyEngineForce(kTorque / kRadius, w);
        if (w < 2) vehicle->setSteeringValue(glm::radians(place.steer), w);
      }
      dynamics.addAction(vehicle.get());
      bodies.push_back(std::move(body));
      vehicles.push_back(std::move(vehicle));
    }
  }
  ~RawCars() {
    for (auto& v : vehicles) dynamics.removeAction(v.get());
    for (auto& b : bodies) dynamics.removeRigidBody(b.get());
    dynamics.removeRigidBody(city.get());
  }
  void Step() {
    dynamics.stepSimulation(kDt, 0, kDt);
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) contactPoints += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
    ++steps;
  }
  long PhysicsSteps() const { return steps; }
  double MeanKmh() const {
    double kmh = 0.0;
    for (const auto& b : bodies) kmh += b->getLinearVelocity().length() * 3.6 / static_cast<double>(bodies.size());
    return kmh;
  }
  double Checksum() const {
    double sum = 0.0;
    for (const auto& b : bodies) {
      const btVector3& p = b->getWorldTransform().getOrigin();
      sum += static_cast<double>(p.x()) + p.y() + p.z();
    }
    return sum;
  }
  long contactPoints = 0;
  long steps = 0;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics;
  btTriangleIndexVertexArray arrays;
  std::unique_ptr<btBvhTriangleMeshShape> cityShape;
  std::unique_ptr<btRigidBody> city;
  btBoxShape box;
  btCompoundShape chassis;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<RawRaycaster>> raycasters;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

struct Times {
  double cpu, wall;  // ms per step
};

// Mean step time of a block of steps.
template <class Cars>
Times Block(Cars& cars, int steps) {
  const double cpu = CpuMs();
  const auto start = Clock::now();
  for (int i = 0; i < steps; ++i) cars.Step();
  return {(CpuMs() - cpu) / steps, Ms(Clock::now() - start) / steps};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Comparison {
  double ours, raw;        // median CPU time per step, ms
  double oursWall, rawWall;  // median wall time per step, ms
  long oursSteps, rawSteps;  // physics steps taken, warm-up included
  double oursKmh, rawKmh;  // mean car speed at the end, to show both drove alike
  long oursContacts, rawContacts;  // contact points summed over the measured steps
};

// Both worlds side by side, measured in alternating blocks so that load on the machine falls
// on both alike; the medians of the blocks are compared.
Comparison Compare(int cars, const std::shared_ptr<TriangleMesh>& mesh, Scenario scenario, int measured) {
  RawCars raw(cars, mesh, scenario);
  OurCars ours(cars, mesh, scenario);
  // Crossing cars meet after about two seconds; the measured steps follow the pile-up.
  const int warmup = scenario == Scenario::Crossing ? 2 * kWarmup : kWarmup;
  for (int i = 0; i < warmup; ++i) {
    raw.Step();
    ours.Step();
  }
  raw.contactPoints = ours.contactPoints = 0;
  constexpr int kBlocks = 10;
  std::vector<double> rawBlocks, ourBlocks, rawWall, ourWall;
  for (int b = 0; b < kBlocks; ++b) {
    const Times r = Block(raw, measured / kBlocks);
    const Times o = Block(ours, measured / kBlocks);
    rawBlocks.push_back(r.cpu);
    rawWall.push_back(r.wall);
    ourBlocks.push_back(o.cpu);
    ourWall.push_back(o.wall);
  }
  return {Median(ourBlocks), Median(rawBlocks), Median(ourWall), Median(rawWall), ours.PhysicsSteps(),
          raw.PhysicsSteps(), ours.MeanKmh(), raw.MeanKmh(), ours.contactPoints, raw.contactPoints};
}

// Moving a segment with 500 static children by one grid period, as the road pooling does:
// the move itself and the physics catching up with it.
double SegmentMove() {
  World world;
  PhysicsWorld& physics = PhysicsWorld::Install(world);
  Node& segment = world.CreateNode("Segment");
  segment.AddComponent<BoxCollider>(glm::vec3(1100.0f, 1.0f, 1320.0f));
  for (int i = 0; i < 500; ++i) {
    Node& child = segment.CreateChild("building");
    child.SetLocalPosition({-500.0f + (i % 25) * 40.0f, 5.0f, -600.0f + (i / 25) * 60.0f});
    child.AddComponent<BoxCollider>(glm::vec3(10.0f));
  }
  world.Step(kDt);
  constexpr int kMoves = 2000;
  const double start = CpuMs();
  for (int i = 0; i < kMoves; ++i) {
    const float dz = (i % 2 == 0) ? 1320.62f : -1320.62f;
    segment.SetPosition(segment.position() + glm::vec3(0.0f, 0.0f, dz));
    physics.SyncTransforms();
  }
  const double ms = (CpuMs() - start) / kMoves;
  benchmark::DoNotOptimize(segment.position());
  return ms;
}

}  // namespace

// One side alone, for a profiler: --profile ours|raw CARS circles|crossing [STEPS].
int Profile(const std::string& side, int cars, Scenario scenario, int steps, const std::shared_ptr<TriangleMesh>& mesh) {
  auto run = [&](auto& world) {
    for (int i = 0; i < 2 * kWarmup; ++i) world.Step();
    const Times t = Block(world, steps);
    std::printf("%s %d cars: %.3f ms/step CPU (%.3f wall), %ld contact points, coordinate sum %.9g\n", side.c_str(),
                cars, t.cpu, t.wall, world.contactPoints, world.Checksum());
  };
  if (side == "raw") {
    RawCars raw(cars, mesh, scenario);
    run(raw);
  } else {
    OurCars ours(cars, mesh, scenario);
    run(ours);
  }
  return 0;
}

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--profile") {
    Log::SetStderr(false);
    const int steps = argc == 6 ? std::max(1, std::atoi(argv[5])) : kMeasured;
    return Profile(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "circles" ? Scenario::Circles : Scenario::Crossing,
                   steps, CityMesh());
  }
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int measured = quick ? kMeasured / 3 : kMeasured;
  Log::SetStderr(false);
  const auto mesh = CityMesh();
  std::printf("physics_bench: median thread CPU time per step (wall time in brackets) of 10 alternating blocks of %d "
              "steps after %d warm-up steps (twice that for crossings), city mesh %zu triangles;\n  raw Bullet: the "
              "same floor, bodies, raycast vehicles, friction, damping and drive; the physics steps taken, mean speed "
              "and contact points summed over the measured steps show both did the same work\n  %s\n",
              measured / 10, kWarmup, mesh->indices.size() / 3, LoadAverage().c_str());
  double step100 = 0.0;
  for (Scenario scenario : {Scenario::Circles, Scenario::Crossing})
    for (int cars : {100, 500, 1000, 2000}) {
      const Comparison c = Compare(cars, mesh, scenario, measured);
      if (cars == 100 && scenario == Scenario::Circles) step100 = c.ours;
      std::printf("%-8s %4d cars: our layer %7.3f ms/step (%.3f), raw Bullet %7.3f ms/step (%.3f), ratio %.2fx "
                  "(goal <= 1.15x; wall %.2fx); steps %ld vs %ld, mean speed %.1f vs %.1f km/h, contact points %ld vs "
                  "%ld; %s\n",
                  scenario == Scenario::Circles ? "circles" : "crossing", cars, c.ours, c.oursWall, c.raw, c.rawWall,
                  c.ours / c.raw, c.oursWall / c.rawWall, c.oursSteps, c.rawSteps, c.oursKmh, c.rawKmh,
                  c.oursContacts, c.rawContacts, LoadAverage().c_str());
      std::fflush(stdout);
    }
  const double move = SegmentMove();
  std::printf("%s\n", LoadAverage().c_str());
  std::printf("segment move (500 static children): %.4f ms = %.2f%% of one 100-car step (goal <= 1%%)\n",
              move, 100.0 * move / step100);
  return 0;
}
