// The real level "Main" headless with N traffic cars driving their loops (N about 50, 300 and
// 1000, and the default density), 20 s of game time in frames of 1/60 s, the player's car waiting
// at its start. Prints per N the frame cost (p50, p99) split into the physics step and
// everything else, beside raw Bullet doing the same work in the same frames (see RawTraffic),
// the distance driven and contact points of both sides, and the cost per car. The headline ratio
// is against raw Bullet without trigger objects (the vehicles and solid statics alone), the fair
// lower bound: raw Bullet with full trigger manifolds does work our layer skips by design, so the
// ratio against it is printed below, as the flattering one. Far cars drive on rails out of the
// physics world; both raw worlds take only the cars in it.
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
#include "game/Game.h"
#include "game/level/PlayArea.h"
#include "game/scenes/TrafficBuilder.h"
#include "game/traffic/AICarDriving.h"
#include "plugins/vehicle/CarBuilder.h"
#include "plugins/vehicle/VehicleController.h"

using namespace flycar;
using namespace flycar::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 1200;
constexpr int kWarmup = 60;

// Raw Bullet doing the work our layer does for the same cars, stepped in the same frames:
//  - the level's static boxes where they are, grouped per root node (solid and trigger apart, and
//    by layer) into sleeping compounds, as our layer groups them;
//  - the same collision layers kept apart (an overlap filter asking our world's layer table);
//  - one rigid body per car of the level (traffic and player) with the compound of its solid
//    boxes, its mass and centre of mass, its velocity when the copy is made, and its trigger
//    boxes (stop zones) as kinematic objects following it; a raycast vehicle with its wheels'
//    placement, suspension and grip, and a raycaster that skips its own chassis and triggers;
//  - each step, every wheel takes the motor, brake and steer our car's wheel had in that frame's
//    step (the traffic's drivers decide, both sides drive the same commands).
class RawTraffic {
 public:
  // Without triggers: no trigger objects at all (a lower bound: the vehicles and solid statics alone).
  RawTraffic(const World& world, bool triggers) : physics_(PhysicsWorld::Of(world)) {
    dynamics_.setGravity({0, -9.81f, 0});
    dynamics_.setForceUpdateAllAabbs(false);
    filter_.physics = physics_;
    dynamics_.getPairCache()->setOverlapFilterCallback(&filter_);
    for (BoxCollider* box : world.FindComponents<BoxCollider>()) {
      if (box->attachedRigidBody() || !box->IsActiveAndEnabled() || (box->isTrigger() && !triggers)) continue;
      const Node& n = box->node();
      const Node& root = const_cast<Node&>(n).root();
      auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.root == &root && g.trigger == box->isTrigger() && g.layer == n.layer();
      });
      if (it == groups_.end()) {
        Group g{&root, box->isTrigger(), n.layer(), std::make_unique<btCompoundShape>(true, 16), nullptr};
        if (g.trigger) {
          g.object = std::make_unique<btCollisionObject>();
          g.object->setCollisionShape(g.compound.get());
          g.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        } else {
          g.object = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, g.compound.get()));
        }
        g.object->setWorldTransform(btTransform(Bt(root.rotation()), Bt(root.position())));
        g.object->setUserIndex2(g.layer);
        groups_.push_back(std::move(g));
        it = groups_.end() - 1;
      }
      const glm::quat inv = glm::inverse(root.rotation());
      it->compound->addChildShape(btTransform(Bt(inv * n.rotation()), Bt(inv * (n.TransformPoint(box->center()) - root.position()))),
                                  Shape(box->size() * n.lossyScale() * 0.5f));
    }
    for (Group& g : groups_) {
      if (g.trigger) {
        dynamics_.addCollisionObject(g.object.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        g.object->forceActivationState(ISLAND_SLEEPING);
      } else {
        dynamics_.addRigidBody(static_cast<btRigidBody*>(g.object.get()));
      }
    }
    for (RigidBody* b : world.FindComponents<RigidBody>()) {
      if (!b->IsActiveAndEnabled()) continue;
      std::vector<Wheel*> wheels;
      for (Wheel* w : b->node().GetComponentsInChildren<Wheel>())
        if (w->attachedRigidBody() == b) wheels.push_back(w);
      if (wheels.size() != 4) continue;
      AddCar(*b, wheels, triggers);
    }
  }
  ~RawTraffic() {
    for (auto& car : cars_) {
      dynamics_.removeAction(car->vehicle.get());
      dynamics_.removeRigidBody(car->body.get());
      for (auto& t : car->triggers) dynamics_.removeCollisionObject(t.object.get());
    }
    for (Group& g : groups_) dynamics_.removeCollisionObject(g.object.get());
  }

  // One step with the commands our wheels had in the last step; returns its cost in ms.
  double Step() {
    for (auto& car : cars_)
      for (int i = 0; i < 4; ++i) {
        const Wheel& w = *car->wheels[static_cast<std::size_t>(i)];
        const float r = std::max(w.radius(), 0.01f);
        const float brake = std::max(w.brakeTorque, 0.0f);
        car->vehicle->applyEngineForce(brake > 0.0f ? 0.0f : w.motorTorque / r, i);
        car->vehicle->setBrake(brake > 0.0f ? brake / r * kDt : 0.0f, i);
        car->vehicle->setSteeringValue(glm::radians(w.steerAngle), i);
      }
    const auto t0 = Clock::now();
    dynamics_.stepSimulation(kDt, 0, kDt);
    for (auto& car : cars_)
      for (auto& t : car->triggers) t.object->setWorldTransform(car->body->getWorldTransform() * t.relative);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    for (int i = 0; i < dispatcher_.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
      contactPoints += m->getNumContacts();
      if (!m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse()) triggerPoints += m->getNumContacts();
    }
    for (auto& car : cars_) {
      const btVector3 now = car->body->getWorldTransform().getOrigin();
      distance += (now - car->last).length();
      car->last = now;
    }
    return ms;
  }
  std::size_t cars() const { return cars_.size(); }

  long contactPoints = 0;
  long triggerPoints = 0;  // of them, between a trigger and another object
  double distance = 0.0;   // metres driven by all cars

 private:
  struct LayerFilter final : btOverlapFilterCallback {
    const PhysicsWorld* physics = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
      return physics->LayersCollide(static_cast<btCollisionObject*>(a->m_clientObject)->getUserIndex2(),
                                    static_cast<btCollisionObject*>(b->m_clientObject)->getUserIndex2());
    }
  };
  struct Group {
    const Node* root;
    bool trigger;
    int layer;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> object;
  };
  struct Trigger {
    std::unique_ptr<btCollisionObject> object;
    btTransform relative;  // from the body's centre of mass
  };
  struct Car {
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<RawRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    std::vector<Wheel*> wheels;
    std::vector<Trigger> triggers;
    btVector3 last;
  };

  btBoxShape* Shape(const glm::vec3& half) {
    shapes_.push_back(std::make_unique<btBoxShape>(Bt(half)));
    return shapes_.back().get();
  }
  std::vector<std::unique_ptr<btBoxShape>> shapes_;

  void AddCar(const RigidBody& b, const std::vector<Wheel*>& wheels, bool withTriggers) {
    auto car = std::make_unique<Car>();
    const Node& node = b.node();
    const glm::vec3 com = b.centerOfMass();
    const glm::quat inv = glm::inverse(node.rotation());
    const btTransform comWorld(Bt(node.rotation()), Bt(node.position() + node.rotation() * com));
    car->compound = std::make_unique<btCompoundShape>(true, 4);
    std::vector<std::pair<const BoxCollider*, btTransform>> triggers;
    for (const BoxCollider* box : node.GetComponentsInChildren<BoxCollider>()) {
      if (box->attachedRigidBody() != &b || !box->IsActiveAndEnabled()) continue;
      const Node& n = box->node();
      const btTransform local(Bt(inv * n.rotation()), Bt(inv * (n.TransformPoint(box->center()) - node.position()) - com));
      if (box->isTrigger() && !withTriggers) continue;
      if (box->isTrigger()) {
        Trigger t{std::make_unique<btCollisionObject>(), local};
        t.object->setCollisionShape(Shape(box->size() * n.lossyScale() * 0.5f));
        t.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        t.object->setUserIndex2(n.layer());
        t.object->setWorldTransform(comWorld * local);
        dynamics_.addCollisionObject(t.object.get(), btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);
        t.object->forceActivationState(DISABLE_DEACTIVATION);
        car->triggers.push_back(std::move(t));
      } else {
        car->compound->addChildShape(local, Shape(box->size() * n.lossyScale() * 0.5f));
      }
    }
    btVector3 inertia(0, 0, 0);
    car->compound->calculateLocalInertia(b.mass(), inertia);
    car->body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(b.mass(), nullptr, car->compound.get(), inertia));
    car->body->setWorldTransform(comWorld);
    car->body->setUserIndex2(node.layer());
    car->body->setLinearVelocity(Bt(b.velocity()));
    car->body->setAngularVelocity(Bt(b.angularVelocity()));
    car->body->setActivationState(DISABLE_DEACTIVATION);
    dynamics_.addRigidBody(car->body.get());
    car->raycaster = std::make_unique<RawRaycaster>(dynamics_, car->body.get(), true);
    btRaycastVehicle::btVehicleTuning tuning;
    car->vehicle = std::make_unique<btRaycastVehicle>(tuning, car->body.get(), car->raycaster.get());
    car->vehicle->setCoordinateSystem(0, 1, 2);
    dynamics_.addAction(car->vehicle.get());
    for (Wheel* w : wheels) {
      const glm::vec3 local = inv * (w->node().position() - node.position()) - com;
      btWheelInfo& info = car->vehicle->addWheel(Bt(local), {0, -1, 0}, {-1, 0, 0}, w->suspensionDistance(), w->radius(),
                                                 tuning, local.z > 0.0f);
      info.m_maxSuspensionTravelCm = w->suspensionDistance() * 100.0f;
      info.m_suspensionStiffness = w->suspensionStiffness;
      info.m_wheelsDampingCompression = w->suspensionCompression;
      info.m_wheelsDampingRelaxation = w->suspensionRelaxation;
      info.m_frictionSlip = w->frictionSlip;
      info.m_rollInfluence = w->rollInfluence;
      info.m_maxSuspensionForce = std::max(b.mass(), 1.0f) * 9.81f * 20.0f;
    }
    car->wheels = wheels;
    car->last = comWorld.getOrigin();
    cars_.push_back(std::move(car));
  }

  const PhysicsWorld* physics_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld dynamics_{&dispatcher_, &broadphase_, &solver_, &config_};
  LayerFilter filter_;
  std::vector<Group> groups_;
  std::vector<std::unique_ptr<Car>> cars_;
};

struct Result {
  int cars = 0, driving = 0, onRails = 0;
  double p50 = 0, p99 = 0, phys50 = 0, phys99 = 0, other50 = 0, other99 = 0, raw50 = 0, raw99 = 0;
  double draw50 = 0, drawMax = 0;
  int rawCars = 0;
  double bare50 = 0, bare99 = 0;  // raw Bullet without any trigger objects
  double ourDistance = 0, rawDistance = 0;  // metres driven by all cars
  long ourContacts = 0, rawContacts = 0;    // contact points summed over the measured steps
  long ourTriggers = 0, rawTriggers = 0;    // trigger overlaps (ours) and trigger contact points (raw)
};

Result Run(int carsPerSegment, bool windowed) {
  RegisterGame({.trafficPerSegment = carsPerSegment});
  Result r;
  std::vector<double> frame, physics, other, raw, draws;
  World world;
  InstallPresentationSystems(world, !windowed, false);
  world.AddSystem<PhysicsStart>();
  world.AddSystem<PhysicsStop>();
  world.LoadSceneNow("Main");
  // The player's car waits at its start, in the middle of the city: every segment's zone holds
  // it, so all N cars drive the whole run. Raw Bullet takes the cars as they are at the end of
  // the warm-up and then steps beside our world, frame by frame.
  std::unique_ptr<RawTraffic> rawTraffic, rawBare;
  std::vector<double> bare;
  double ourDistance = 0.0;
  std::vector<std::pair<const RigidBody*, glm::vec3>> lastPlaces;
  PhysicsWorld* ours = nullptr;
  for (int f = 0; f < kFrames; ++f) {
    gPhysicsSeconds = 0.0;
    const auto t0 = Clock::now();
    world.Step(kDt);
    if (windowed) Window::Swap();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (f + 1 == kWarmup) {
      rawTraffic = std::make_unique<RawTraffic>(world, true);
      rawBare = std::make_unique<RawTraffic>(world, false);
      ours = PhysicsWorld::Of(world);
      for (const RigidBody* b : world.FindComponents<RigidBody>()) lastPlaces.emplace_back(b, b->node().position());
    }
    if (f < kWarmup) continue;
    frame.push_back(ms);
    physics.push_back(gPhysicsSeconds * 1000.0);
    other.push_back(ms - gPhysicsSeconds * 1000.0);
    raw.push_back(rawTraffic->Step());
    bare.push_back(rawBare->Step());
    r.ourContacts += ours ? ours->ContactPointCount() : 0;
    r.ourTriggers += ours ? ours->TriggerOverlapCount() : 0;
    for (auto& [b, last] : lastPlaces) {
      if (!b->IsActiveAndEnabled() || !b->node().GetComponentInChildren<Wheel>()) continue;
      ourDistance += glm::length(b->node().position() - last);
      last = b->node().position();
    }
    if (windowed) draws.push_back(Render::LastStats().drawCalls);
  }
  for (AICarDriving* car : world.FindComponents<AICarDriving>()) {
    ++r.cars;
    r.driving += car->Speed > 10.0f ? 1 : 0;
    r.onRails += car->onRails() ? 1 : 0;
  }
  r.rawCars = static_cast<int>(rawTraffic->cars());
  r.ourDistance = ourDistance;
  r.rawDistance = rawTraffic->distance;
  r.rawContacts = rawTraffic->contactPoints;
  r.rawTriggers = rawTraffic->triggerPoints;
  r.p50 = Percentile(frame, 0.5);
  r.p99 = Percentile(frame, 0.99);
  r.phys50 = Percentile(physics, 0.5);
  r.phys99 = Percentile(physics, 0.99);
  r.other50 = Percentile(other, 0.5);
  r.other99 = Percentile(other, 0.99);
  r.raw50 = Percentile(raw, 0.5);
  r.raw99 = Percentile(raw, 0.99);
  r.bare50 = Percentile(bare, 0.5);
  r.bare99 = Percentile(bare, 0.99);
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
  const bench::LevelSettings settings("traffic-bench");
  Random::Seed(1);
  RegisterGame();
  if (windowed && !Window::Open(1032, 600, "traffic bench")) {
    std::fprintf(stderr, "no window (run under xvfb-run)\n");
    return 1;
  }

  const int defaultDensity = GameOptions{}.trafficPerSegment;
  std::printf("traffic_bench (%s): %d frames of 1/60 s per run, first %d not counted; all times ms; %s\n",
              windowed ? "window" : "headless", kFrames, kWarmup, LoadAverage().c_str());
  std::printf("%6s %6s %7s | %7s %7s | %7s %7s | %7s %7s | %7s %7s | %7s | %7s %9s\n", "cars", "rails", "driving",
              "frame50", "frame99", "phys50", "phys99", "rest50", "rest99", "bare50", "bare99", "ph/bare", "us/car",
              "+us/car");
  // Per segment: none (the empty streets' cost), a few, the default and a dense city.
  std::vector<int> densities = {0, 13, defaultDensity, 200};
  if (windowed) densities = {0, defaultDensity};
  double empty = -1.0;
  for (int perSegment : densities) {
    const Result r = Run(perSegment, windowed);
    const double n = std::max(1, r.cars);
    if (perSegment == 0) empty = r.p50;
    // The cost a car adds to the frame, beside the empty streets.
    const double added = empty >= 0.0 && r.cars > 0 ? (r.p50 - empty) * 1000.0 / n : 0.0;
    std::printf("%6d %6d %7d | %7.3f %7.3f | %7.3f %7.3f | %7.3f %7.3f | %7.3f %7.3f | %6.2fx | %7.2f %9.2f\n", r.cars,
                r.onRails, r.driving, r.p50, r.p99, r.phys50, r.phys99, r.other50, r.other99, r.bare50, r.bare99,
                r.bare50 > 0 ? r.phys50 / r.bare50 : 0.0, r.p50 * 1000.0 / n, added);
    std::printf("       %d cars a segment; work done: our %d cars drove %.0f m, %ld contact points and %ld trigger overlaps; "
                "raw Bullet's %d cars %.0f m, %ld contact points of which %ld for triggers\n",
                perSegment, r.cars + 1, r.ourDistance, r.ourContacts, r.ourTriggers, r.rawCars, r.rawDistance,
                r.rawContacts, r.rawTriggers);
    std::printf("       raw Bullet with full trigger manifolds (work our layer skips by design, so this flatters us): "
                "p50 %.3f p99 %.3f; physics / that: p50 %.2fx, frame / that %.2fx\n",
                r.raw50, r.raw99, r.raw50 > 0 ? r.phys50 / r.raw50 : 0.0, r.raw50 > 0 ? r.p50 / r.raw50 : 0.0);
    if (windowed && perSegment == defaultDensity)
      std::printf("  default density (%d cars): draw calls p50 %.0f, max %.0f (goal <= 300)\n", r.cars, r.draw50,
                  r.drawMax);
  }
  std::printf("columns: rails = cars on rails (out of the physics world); bare = raw Bullet without any trigger\n"
              "  objects; us/car = frame p50 / cars; +us/car = what a car adds to the empty streets' frame\n");
  std::printf("raw: the same cars (traffic and the player's), static boxes grouped and asleep as ours, the same layers kept\n"
              "  apart, stop zones following their cars, raycasters skipping their own chassis and triggers, and each\n"
              "  step the wheel commands our cars' drivers gave. Raw Bullet finds its trigger pairs with full contact\n"
              "  manifolds, the standard way; our layer tests trigger pairs for overlap only (no contact points)\n");
  std::printf("goals: physics within 1.2x raw Bullet without triggers; at most 8 us a car; cost linear in N\n");
  std::printf("%s\n", LoadAverage().c_str());
  return 0;
}
