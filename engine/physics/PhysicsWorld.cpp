// The physics world: the Bullet world itself and the system's public calls. Its parts live
// beside it: PhysicsWorldColliders.cpp, PhysicsWorldBodies.cpp, PhysicsWorldWheels.cpp (wheels
// and joints), PhysicsWorldTriggers.cpp (trigger overlaps) and PhysicsWorldStep.cpp (the step).
#include <new>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

Collider::State::~State() = default;
RigidBody::State::~State() {
  vehicle.reset();
  raycaster.reset();
  body.reset();
}

RigidBody* NearestBody(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    for (const auto& comp : n->components())
      if (auto* b = dynamic_cast<RigidBody*>(comp.get()); b && !b->state().dying) return b;
  return nullptr;
}

btTransform RelativeTo(const Node& owner, const Collider& c) {
  const glm::quat inv = glm::inverse(owner.rotation());
  const glm::vec3 centre = c.node().TransformPoint(c.center());
  return ToBt(inv * (centre - owner.position()), inv * c.node().rotation());
}

// ---- world ---------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(World& w) : world(&w) {
  dynamics.setGravity(btVector3(0, -9.81f, 0));
  dynamics.setForceUpdateAllAabbs(false);  // static objects update their bounds when they move
  dynamics.setInternalTickCallback(&Impl::BeforeSolver, this, true);
  dynamics.getPairCache()->setOverlapFilterCallback(&layers);
  dispatcher.setNearCallback(&Impl::NearCallback);
}

// A compound's children have moved places (one was removed): what its manifolds and trigger
// overlaps say about its children is forgotten; the next step finds them again.
void PhysicsWorld::Impl::ClearTouches(const btCollisionObject* object) {
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    if (m->getBody0() == object || m->getBody1() == object) m->clearManifold();
  }
  for (TriggerOverlap* t : dispatcher.triggerOverlaps)
    if (t->object0 == object || t->object1 == object) t->overlaps.clear();
}

// Bullet's own pair processing, except that trigger pairs get the overlap test.
void PhysicsWorld::Impl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                      const btDispatcherInfo& info) {
  auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!TriggerOverlap::Handles(*o0, *o1)) {
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    return;
  }
  if (!dispatcher.needsCollision(o0, o1)) return;  // both asleep: the last overlaps stay
  if (!pair.m_algorithm) {  // freed by Bullet with the pair (freeCollisionAlgorithm takes any allocation)
    void* memory = btAlignedAlloc(sizeof(TriggerOverlap), 16);
    pair.m_algorithm = new (memory)
        TriggerOverlap(&dispatcher, static_cast<PhysicsDispatcher&>(dispatcher).triggerOverlaps, o0, o1);
  }
  static_cast<TriggerOverlap*>(pair.m_algorithm)->Test();
}

// Each car in one visit: its wheels' mounts and settings go to Bullet, its velocity before the
// step is kept, and its vehicle updates. Doing the wheels here rather than in the sync before the
// step touches each car's wheel data once a step instead of twice (with thousands of cars it no
// longer stays in the cache between two passes). The sync has just run, so the body's node
// version is the one it saw (`seen`).
void PhysicsWorld::Impl::BeforeSolver(btDynamicsWorld* dynamicsWorld, btScalar step) {
  auto* self = static_cast<Impl*>(dynamicsWorld->getWorldUserInfo());
  if (self->vehiclesDirty) {  // the vehicles in body order, without visiting every body each step
    self->vehicles.clear();
    for (RigidBody* b : self->bodies)
      if (b->state().vehicle && b->state().inWorld) self->vehicles.push_back(b);
    self->vehiclesDirty = false;
  }
  for (std::size_t i = 0; i < self->vehicles.size(); ++i) {
    RigidBody* b = self->vehicles[i];
    PrefetchAhead(self->vehicles, i, PrefetchFor::Vehicles);
    auto& s = b->state();
    self->SyncWheelMounts(*b, s.seen);
    self->PushWheels(*b);
    s.preStepVelocity = s.kinematic ? glm::vec3(0.0f) : ToGlm(s.body->getLinearVelocity());
    s.vehicle->updateVehicle(step);
    self->TakeWheelHits(*b);
  }
}

PhysicsWorld::Impl::~Impl() {
  // The pairs' collision algorithms (trigger overlaps among them) go before the world does.
  btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
  btBroadphasePairArray& pairArray = cache->getOverlappingPairArray();
  for (int i = 0; i < pairArray.size(); ++i) cache->cleanOverlappingPair(pairArray[i], &dispatcher);
  for (auto& g : groupList)
    if (g->object->getBroadphaseHandle()) dynamics.removeCollisionObject(g->object.get());
}

Collider* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* object, int child) const {
  return ColliderOfHit(object, child);
}

Collider* ColliderOfHit(const btCollisionObject* object, int child) {
  if (!object) return nullptr;
  const auto kind = static_cast<ObjectKind>(object->getUserIndex());
  if (kind == ObjectKind::Own) return static_cast<Collider*>(object->getUserPointer());
  // A body may use a shape shared with bodies built alike: its own compound, child for child
  // the same, names its colliders.
  const btCollisionShape* shape = kind == ObjectKind::Body
                                      ? static_cast<const RigidBody*>(object->getUserPointer())->state().compound.get()
                                      : object->getCollisionShape();
  if (!shape || !shape->isCompound()) return nullptr;
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  if (child < 0 || child >= compound->getNumChildShapes()) return nullptr;
  return static_cast<Collider*>(compound->getChildShape(child)->getUserPointer());
}

bool PhysicsWorld::Impl::InWorld(const Collider& c) const {
  const auto& s = c.state();
  switch (s.home) {
    case ColliderHome::None: return false;
    case ColliderHome::Body:
    case ColliderHome::BodyTrigger: return s.body && s.body->state().inWorld;
    case ColliderHome::Group:
    case ColliderHome::Own: return true;
  }
  return false;
}

// ---- the system ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Install(World& world) {
  if (PhysicsWorld* existing = Of(world)) return *existing;
  return world.AddSystem<PhysicsWorld>(world);
}

PhysicsWorld* PhysicsWorld::Of(const World& world) { return world.GetSystem<PhysicsWorld>(); }

glm::vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->dynamics.getGravity()); }

void PhysicsWorld::SetGravity(const glm::vec3& g) {
  impl_->dynamics.setGravity(ToBt(g));
  for (RigidBody* b : impl_->bodies)
    if (b->state().inWorld) {
      impl_->ApplyFlags(*b);
      b->state().body->activate(true);
    }
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(); }

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit) {
  const float len = glm::length(direction);
  if (!(len > 1e-6f) || !(maxDistance > 0.0f)) return false;
  const btVector3 from = ToBt(origin), to = ToBt(origin + direction / len * maxDistance);
  SolidRay ray(from, to, nullptr);
  impl_->dynamics.rayTest(from, to, ray);
  ray.Finish();
  if (!ray.hasHit()) return false;
  hit.collider = impl_->ColliderOf(ray.m_collisionObject, ray.child);
  hit.point = ToGlm(ray.m_hitPointWorld);
  hit.normal = ToGlm(ray.m_hitNormalWorld.normalized());
  hit.distance = ray.m_closestHitFraction * maxDistance;
  return true;
}

long PhysicsWorld::steps() const { return impl_->steps; }

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) {
    Log::Warning("physics: no collision layers {} and {} (layers are 0 to 31)", a, b);
    return;
  }
  auto& masks = impl_->layers.masks;
  const auto bit = [](int layer) { return 1u << static_cast<unsigned>(layer); };
  auto& ma = masks[static_cast<std::size_t>(a)];
  auto& mb = masks[static_cast<std::size_t>(b)];
  ma = collide ? ma | bit(b) : ma & ~bit(b);
  mb = collide ? mb | bit(a) : mb & ~bit(a);
  if (collide) return;
  // Pairs already overlapping in the broad phase are dropped with their manifolds.
  struct Drop final : btOverlapCallback {
    const LayerFilter* filter;
    bool processOverlap(btBroadphasePair& pair) override {
      return !filter->needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
    }
  } drop;
  drop.filter = &impl_->layers;
  impl_->dynamics.getPairCache()->processAllOverlappingPairs(&drop, &impl_->dispatcher);
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
  return (impl_->layers.masks[static_cast<std::size_t>(a)] >> b) & 1u;
}

int PhysicsWorld::ContactPointCount() const {
  int points = 0;
  const int manifolds = impl_->dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) points += impl_->dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
  return points;
}

int PhysicsWorld::TriggerOverlapCount() const {
  std::size_t overlaps = 0;
  for (const TriggerOverlap* t : impl_->dispatcher.triggerOverlaps) overlaps += t->overlaps.size();
  return static_cast<int>(overlaps);
}

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

}  // namespace flycar
