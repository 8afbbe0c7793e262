#pragma once
// Private to engine/physics: the Bullet side of the physics components. Nothing outside this
// folder includes it; Bullet types stay out of the public headers.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/Joint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"

namespace flycar {

// ---- conversions ---------------------------------------------------------------------------
inline btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const glm::vec3& p, const glm::quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// Broadphase groups: which kinds of objects can meet.
namespace groups {
inline constexpr int kDynamic = 1;
inline constexpr int kKinematic = 2;
inline constexpr int kStatic = 4;
inline constexpr int kStaticTrigger = 8;
inline constexpr int kBodyTrigger = 16;
inline constexpr int kAll = kDynamic | kKinematic | kStatic | kStaticTrigger | kBodyTrigger;
}  // namespace groups

// What a Bullet collision object is, in its user index (its user pointer names its component).
// Its second user index holds its collision layer.
enum class ObjectKind : int { Body = 1, Group = 2, Own = 3 };

// Which pairs of collision layers meet: bit b of masks[a] (and of masks[b] bit a). The pair cache
// asks it, after the kinds above, before a pair of objects ever reaches the narrow phase.
struct LayerFilter final : btOverlapFilterCallback {
  std::array<std::uint32_t, 32> masks;
  LayerFilter() { masks.fill(~0u); }
  static int LayerOf(const btBroadphaseProxy* p) {
    const int layer = static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex2();
    return layer >= 0 && layer < 32 ? layer : 0;
  }
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    return (masks[static_cast<std::size_t>(LayerOf(a))] >> LayerOf(b)) & 1u;
  }
};

struct StaticGroup;

// Closest hit on a solid object (no triggers), skipping one object (a car's own chassis).
// Boxes, alone or in compounds, are tested exactly here: Bullet's general convex ray test
// misses large boxes (road slabs hundreds of metres wide). Call Finish after the ray test.
struct SolidRay final : btCollisionWorld::ClosestRayResultCallback {
  SolidRay(const btVector3& from, const btVector3& to, const btCollisionObject* skipObject)
      : ClosestRayResultCallback(from, to), skip(skipObject) {
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == skip || !o->hasContactResponse()) return false;
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      TestBox(o, static_cast<const btBoxShape&>(*shape), o->getWorldTransform(), -1);
      return false;
    }
    if (shape->isCompound()) {
      TestCompound(o, static_cast<const btCompoundShape&>(*shape));
      return false;
    }
    return true;  // meshes and lone round shapes: Bullet's own test
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }
  // Takes the closest of the exact hits and Bullet's.
  void Finish() {
    if (!own.object || own.fraction >= m_closestHitFraction) return;
    m_closestHitFraction = own.fraction;
    m_collisionObject = own.object;
    m_hitNormalWorld = own.normal;
    m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, own.fraction);
    child = own.child;
  }

  const btCollisionObject* skip;
  int child = -1;  // child of a compound that was hit

 private:
  struct Hit {
    const btCollisionObject* object = nullptr;
    btScalar fraction = 2.0f;
    btVector3 normal{0, 1, 0};
    int child = -1;
  };
  void Record(const btCollisionObject* o, btScalar fraction, const btVector3& normal, int index) const {
    if (fraction >= own.fraction || fraction > m_closestHitFraction) return;
    own = Hit{o, fraction, normal, index};
  }
  // Slab test of the ray against a box placed at t; a ray starting inside hits at once.
  void TestBox(const btCollisionObject* o, const btBoxShape& box, const btTransform& t, int index) const {
    const btVector3 h = box.getHalfExtentsWithMargin();
    const btVector3 from = t.invXform(m_rayFromWorld), to = t.invXform(m_rayToWorld);
    const btVector3 d = to - from;
    btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
    btVector3 normal(0, 1, 0);
    for (int a = 0; a < 3; ++a) {
      if (btFabs(d[a]) < btScalar(1e-12)) {
        if (from[a] < -h[a] || from[a] > h[a]) return;
        continue;
      }
      btScalar t1 = (-h[a] - from[a]) / d[a], t2 = (h[a] - from[a]) / d[a];
      if (t1 > t2) std::swap(t1, t2);
      if (t1 > enter) {
        enter = t1;
        normal.setValue(0, 0, 0);
        normal[a] = d[a] > 0 ? -1.0f : 1.0f;
      }
      exit = std::min(exit, t2);
    }
    if (enter > exit || exit < 0 || enter > 1) return;
    Record(o, std::max(enter, btScalar(0)), t.getBasis() * normal, index);
  }
  void TestChild(const btCollisionObject* o, const btCompoundShape& compound, int i) const {
    const btCollisionShape* shape = compound.getChildShape(i);
    const btTransform t = o->getWorldTransform() * compound.getChildTransform(i);
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      TestBox(o, static_cast<const btBoxShape&>(*shape), t, i);
      return;
    }
    btCollisionWorld::ClosestRayResultCallback sub(m_rayFromWorld, m_rayToWorld);
    sub.m_flags = m_flags;
    btTransform fromT = btTransform::getIdentity(), toT = btTransform::getIdentity();
    fromT.setOrigin(m_rayFromWorld);
    toT.setOrigin(m_rayToWorld);
    btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o), shape, t, sub);
    if (sub.hasHit()) Record(o, sub.m_closestHitFraction, sub.m_hitNormalWorld, i);
  }
  // Whether the segment from + t·d, t in [0, 1], meets the box [lo, hi].
  static bool SegmentMeetsAabb(const btVector3& from, const btVector3& d, const btVector3& lo, const btVector3& hi) {
    btScalar enter = 0, exit = 1;
    for (int a = 0; a < 3; ++a) {
      if (btFabs(d[a]) < btScalar(1e-12)) {
        if (from[a] < lo[a] || from[a] > hi[a]) return false;
        continue;
      }
      btScalar t1 = (lo[a] - from[a]) / d[a], t2 = (hi[a] - from[a]) / d[a];
      if (t1 > t2) std::swap(t1, t2);
      enter = std::max(enter, t1);
      exit = std::min(exit, t2);
      if (enter > exit) return false;
    }
    return true;
  }
  // Walks the compound's bounding-volume tree along the ray (a fixed stack: no allocation).
  void TestCompound(const btCollisionObject* o, const btCompoundShape& compound) const {
    const btDbvt* tree = compound.getDynamicAabbTree();
    if (!tree || !tree->m_root) {
      for (int i = 0; i < compound.getNumChildShapes(); ++i) TestChild(o, compound, i);
      return;
    }
    const btTransform& world = o->getWorldTransform();
    const btVector3 from = world.invXform(m_rayFromWorld);
    const btVector3 d = world.invXform(m_rayToWorld) - from;
    const btDbvtNode* stack[96];
    int top = 0;
    stack[top++] = tree->m_root;
    while (top > 0) {
      const btDbvtNode* n = stack[--top];
      if (!SegmentMeetsAabb(from, d, n->volume.Mins(), n->volume.Maxs())) continue;
      if (n->isleaf()) {
        TestChild(o, compound, n->dataAsInt);
      } else if (top + 2 <= 96) {
        stack[top++] = n->childs[0];
        stack[top++] = n->childs[1];
      } else {  // deeper than any sane tree: test what is below one by one
        for (int i = 0; i < compound.getNumChildShapes(); ++i) TestChild(o, compound, i);
        return;
      }
    }
  }

  mutable Hit own;
};

// The collider that a hit on an object (and child of its compound, or -1) names.
Collider* ColliderOfHit(const btCollisionObject* object, int child);

// Casts the rays of one car's wheels and tells each wheel (in the vehicle's order) which
// collider its ray hit, straight into the wheel's state: the step reads it back there with the
// rest of the wheel, without another object to fetch per car.
class WheelRaycaster final : public btVehicleRaycaster {
 public:
  WheelRaycaster(btDynamicsWorld& world, const btCollisionObject* self, const std::vector<Wheel*>& wheels)
      : world_(world), self_(self), wheels_(wheels) {}

  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

  std::size_t next = 0;  // the wheel whose ray comes next

 private:
  btDynamicsWorld& world_;
  const btCollisionObject* self_;
  const std::vector<Wheel*>& wheels_;  // the body's vehicle wheels, by index
};

// Bullet's raycast vehicle, resetting the raycaster's wheel counter before each update. The
// physics world updates it before each step's solver (not as an action after it), so the
// suspension's push and gravity cancel within the step and a resting car reads no velocity.
class CarVehicle final : public btRaycastVehicle {
 public:
  CarVehicle(const btVehicleTuning& tuning, btRigidBody* chassis, WheelRaycaster* caster)
      : btRaycastVehicle(tuning, chassis, caster), caster_(caster) {}
  void updateVehicle(btScalar step) override {
    caster_->next = 0;
    btRaycastVehicle::updateVehicle(step);
  }

 private:
  WheelRaycaster* caster_;
};


// A trigger pair (either object has no contact response) needs to know which of its colliders
// overlap, not where they touch: this takes the place of Bullet's collision algorithm for such
// pairs (compounds and convex shapes; a trigger mesh keeps Bullet's own), so no manifold and
// no contact points are made for them. Boxes are tested exactly with separating axes, other
// shapes by their distance (GJK). The overlaps of the last test stay while neither object is
// active, as Bullet's manifolds do.
class TriggerOverlap final : public btCollisionAlgorithm {
 public:
  struct ChildPair {
    int child0, child1;  // child of object 0 and of object 1 (-1: the object's own shape)
  };
  TriggerOverlap(btDispatcher* dispatcher, std::vector<TriggerOverlap*>& registry, const btCollisionObject* o0,
                 const btCollisionObject* o1);
  // Finds the overlapping children of the two objects where they are now.
  void Test();
  ~TriggerOverlap() override;
  void processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*, const btDispatcherInfo&,
                        btManifoldResult*) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1.0f;
  }
  void getAllContactManifolds(btManifoldArray&) override {}

  // Whether the pair of objects is tested here rather than by Bullet.
  static bool Handles(const btCollisionObject& o0, const btCollisionObject& o1);
  // Whether two convex shapes placed at t0 and t1 overlap.
  static bool ShapesOverlap(const btCollisionShape& s0, const btTransform& t0, const btCollisionShape& s1,
                            const btTransform& t1);

  const btCollisionObject* object0;
  const btCollisionObject* object1;
  std::vector<ChildPair> overlaps;  // from the last test

 private:
  std::vector<TriggerOverlap*>& registry_;
};

// Bullet's dispatcher, knowing the live trigger pairs.
struct PhysicsDispatcher final : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  std::vector<TriggerOverlap*> triggerOverlaps;  // in the order they were made
};

// Room for the world's Bullet bodies side by side: Bullet's passes
// over the bodies then walk through a few pages instead of one page per car. Blocks of 64; a
// freed place is reused. Shared with each object's deleter, so an object may outlive the world.
template <class T>
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* block : blocks_) btAlignedFree(block);
  }
  void* Take() {
    if (free_.empty()) {
      auto* block = static_cast<unsigned char*>(btAlignedAlloc(kSlot * kBlock, 16));
      blocks_.push_back(block);
      for (std::size_t i = kBlock; i-- > 0;) free_.push_back(block + i * kSlot);
    }
    void* place = free_.back();
    free_.pop_back();
    return place;
  }
  void Give(void* place) { free_.push_back(place); }

 private:
  static constexpr std::size_t kSlot = (sizeof(T) + 15) / 16 * 16;
  static constexpr std::size_t kBlock = 64;
  std::vector<void*> blocks_;
  std::vector<void*> free_;
};

template <class T>
struct ArenaDelete {
  std::shared_ptr<Arena<T>> arena;
  void operator()(T* object) const {
    object->~T();
    arena->Give(object);
  }
};
template <class T>
using ArenaPtr = std::unique_ptr<T, ArenaDelete<T>>;

template <class T, class... Args>
ArenaPtr<T> MakeIn(const std::shared_ptr<Arena<T>>& arena, Args&&... args) {
  return ArenaPtr<T>(new (arena->Take()) T(std::forward<Args>(args)...), ArenaDelete<T>{arena});
}

// Where a collider's shape lives in the Bullet world.
enum class ColliderHome { None, Body, BodyTrigger, Group, Own };

struct Collider::State {
  PhysicsWorld::Impl* physics = nullptr;
  std::uint32_t id = 0;                          // creation order, for deterministic pair keys
  std::unique_ptr<btCollisionShape> shape;       // built at the node's scale
  std::unique_ptr<btTriangleIndexVertexArray> meshArrays;  // a mesh shape's triangles
  std::shared_ptr<const TriangleMesh> meshKeep;  // keeps the triangles alive
  ColliderHome home = ColliderHome::None;
  RigidBody* body = nullptr;                     // Body, BodyTrigger
  StaticGroup* group = nullptr;                  // Group
  std::unique_ptr<btCollisionObject> own;        // Own (static mesh), BodyTrigger
  int childIndex = -1;                           // place in its compound (Body, Group)
  std::uint64_t movedAt = 0;                     // sync in which this static last moved (Own)
  glm::vec3 builtScale{1.0f};                    // the node's scale when the shape was built
  btVector3 boxHalf{0, 0, 0};                    // a box's half extents as it was built with
  btTransform relative = btTransform::getIdentity();  // placement relative to its owner node
  std::uint64_t seen = 0;       // this node's transform version at the last sync
  std::uint64_t ownerSeen = 0;  // the owner node's version at the same moment
  bool warnedMesh = false;
  ~State();
};

// A body's shape shared by every body built alike: one box in a compound, placed the same in the
// body's frame (a city's traffic cars of one model). Bullet's shapes hold no per-body data, and
// with thousands of cars one shared shape stays in the cache where a shape per car is fetched
// from memory by each step's collision tests. The body's own compound still names its colliders
// (its children, in the same order); the shared one only does Bullet's geometry.
struct SharedChassis {
  // A compound whose update revision can be set: each shared compound gets one of its own, below
  // zero (an own compound counts up from one), so that Bullet's collision algorithms see a body
  // that changes shapes as a changed shape and rebuild what they keep per child.
  struct Compound final : btCompoundShape {
    Compound() : btCompoundShape(true, 4) {}
    void SetRevision(int revision) { m_updateRevision = revision; }
  };
  SharedChassis(const btVector3& half, const btTransform& child, int revision);
  SharedChassis(const SharedChassis&) = delete;
  SharedChassis& operator=(const SharedChassis&) = delete;
  // Whether a body's single box of these half extents at this placement is this shape.
  bool Matches(const btVector3& half, const btTransform& child) const;

  btVector3 half;
  btTransform child;
  btBoxShape box;
  Compound compound;  // after the box, so it goes first
};

struct alignas(64) RigidBody::State {
  // What every step reads or writes, together at the front: two cache lines per body (the step
  // fetches them ahead, up to followers). The destructor lets the vehicle go before its
  // raycaster and the body before its shapes.
  bool inWorld = false;
  bool kinematic = false;
  bool vehicleDirty = false;
  int bodyTriggers = 0;                // how many of the colliders are body triggers
  float mass = 1.0f;
  std::uint64_t seen = 0;              // node transform version after the last sync/write-back
  glm::vec3 com{0.0f};
  glm::vec3 preStepVelocity{0.0f};     // velocity just before the current step (contacts)
  std::unique_ptr<CarVehicle> vehicle;
  ArenaPtr<btRigidBody> body;
  std::vector<Wheel*> vehicleWheels;   // the vehicle's wheels by index
  // The colliders a sync looks at: those on nodes below the body's (they may move on it) and
  // body triggers (their objects follow the body). One on the body's own node never moves on it.
  std::vector<Collider*> followers;

  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btCompoundShape> compound;
  std::shared_ptr<SharedChassis> chassis;  // the shape Bullet uses instead of the compound, if any
  PhysicsWorld::Impl* physics = nullptr;
  std::uint32_t id = 0;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool sleepingAllowed = true;
  bool dying = false;
  std::uint32_t constraints = 0;
  glm::vec3 velocity{0.0f};         // kept while the body is out of the world
  glm::vec3 angularVelocity{0.0f};
  int depth = 0;
  glm::vec3 scale{1.0f};               // the node's scale when last seen
  std::vector<Collider*> colliders;    // compound children and body triggers
  std::vector<Wheel*> wheels;
  ~State();
};

struct Joint::State {
  PhysicsWorld::Impl* physics = nullptr;
  std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
  btRigidBody* a = nullptr;  // the bodies the constraint was made with
  btRigidBody* b = nullptr;
  bool framed = false;       // frames fixed at first forming
  btTransform frameA = btTransform::getIdentity();
  btTransform frameB = btTransform::getIdentity();
  RigidBody* formedB = nullptr;
  bool wantsBody = false;    // a connected body was given (its loss breaks the joint)
};

// Static colliders of one root node (solid or trigger) in one compound that moves as one.
struct StaticGroup {
  Node* root = nullptr;
  bool trigger = false;
  int layer = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionObject> object;
  std::vector<Collider*> colliders;
  std::uint64_t seen = 0;
  std::uint64_t movedAt = 0;  // sync in which the group last moved
  glm::vec3 scale{1.0f};      // the root's scale when last seen
};

// A pair of colliders touching (or overlapping) after a step; ids ordered a < b.
struct TouchPair {
  std::uint64_t key = 0;
  Collider* a = nullptr;
  Collider* b = nullptr;
  bool trigger = false;
};

// Consecutive points of one manifold between the same two colliders (ids ordered a < b), or a
// trigger pair found overlapping without a manifold (no points).
struct PairRun {
  std::uint64_t key;
  Collider* a;
  Collider* b;
  const btPersistentManifold* manifold;
  int first, count;     // the points in the manifold
  std::uint32_t order;  // place in the gathering, so that sorting by key keeps the points' order
  bool swapped;         // the manifold's side 0 is b
};

// One point of a contact that begins, copied after a step (callbacks may change the world and
// free Bullet's manifolds before every event is sent).
struct PointEntry {
  Collider* a;
  Collider* b;
  btVector3 onSide0, onSide1;  // world points on the point's sides 0 and 1
  btVector3 normalOn1;         // from side 1 toward side 0
  btScalar distance;
  bool swapped;  // the point's side 0 is b
};

// Bullet's pools of contact manifolds and collision algorithms, sized for the game: a level's
// cars touch the world through ray-cast wheels, so it holds a handful of manifolds and a few
// hundred algorithms (one per overlapping pair, and per touching child of a compound). Bullet's
// defaults (4096 of each, about 4 MiB, every page written as the pool is made) hold far more;
// past a pool's size Bullet allocates from the heap, so a bigger scene still runs.
inline btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
  return info;
}

struct PhysicsWorld::Impl {
  explicit Impl(World& w);
  ~Impl();

  World* world;
  btDefaultCollisionConfiguration config{PoolSizes()};
  PhysicsDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  LayerFilter layers;
  std::shared_ptr<Arena<btRigidBody>> bodyArena = std::make_shared<Arena<btRigidBody>>();
  std::vector<std::weak_ptr<SharedChassis>> chassisShapes;  // the shared shapes in use
  int chassisRevisions = 0;                                 // the last one given, counting down

  std::vector<RigidBody*> bodies;  // by depth in the hierarchy, then creation
  std::vector<std::unique_ptr<StaticGroup>> groupList;
  std::vector<Collider*> ownStatics;
  std::vector<Joint*> joints;
  std::vector<RigidBody*> vehicles;  // the bodies in the world with a vehicle, in body order
  bool vehiclesDirty = true;
  std::vector<TouchPair> pairs;  // touching after the last step, by key
  std::vector<TouchPair> nextPairs;
  std::vector<PairRun> runs;
  std::vector<PointEntry> entries;  // points of the contacts that begin in this step
  std::uint64_t syncs = 0;     // syncs so far (stamps of static moves)
  bool staticsMoved = false;   // a static collider moved in this sync
  struct Event {
    std::size_t first, last;  // range in entries (contact points)
    TouchPair pair;
    int kind;                 // 0 contact, 1 trigger enter, 2 trigger exit
  };
  std::vector<Event> events;
  Contact contactA, contactB;
  std::uint32_t nextId = 1;
  long steps = 0;

  // Colliders.
  void AttachCollider(Collider& c);
  void DetachCollider(Collider& c);
  void ForgetCollider(Collider& c);
  void BuildShape(Collider& c);
  Collider* ColliderOf(const btCollisionObject* object, int child) const;
  bool InWorld(const Collider& c) const;

  // Bodies.
  void RegisterBody(RigidBody& b);
  void EnterWorld(RigidBody& b);
  void LeaveWorld(RigidBody& b);
  void DestroyBody(RigidBody& b);
  void Readd(RigidBody& b);   // after kinematic or mass changes
  void ApplyMassProps(RigidBody& b);
  void ApplyFlags(RigidBody& b);
  void PlaceBody(RigidBody& b);  // from its node
  void AddToCompound(RigidBody& b, Collider& c);
  void RemoveFromCompound(RigidBody& b, Collider& c);
  void Adopt(RigidBody& b);
  void ChangeCenterOfMass(RigidBody& b, const glm::vec3& com);
  void ChooseShape(RigidBody& b);  // after its compound changed

  // Wheels.
  void AttachWheel(Wheel& w);
  void DetachWheel(Wheel& w);
  void RebuildVehicle(RigidBody& b);
  void RemoveVehicle(RigidBody& b);
  void PushWheels(RigidBody& b);
  void TakeWheelHits(RigidBody& b);
  void RollWheels(RigidBody& b, float dt);

  // Joints.
  void EnsureJoint(Joint& j);
  void RemoveJoint(Joint& j);
  void RemoveJointsOf(RigidBody& b);
  void ApplyJointLimits(Joint& j);

  // Steps.
  static void BeforeSolver(btDynamicsWorld* dynamicsWorld, btScalar step);
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
  void ClearTouches(const btCollisionObject* object);
  void Sync();
  void SyncBody(RigidBody& b, std::vector<Collider*>& rehome);
  void SyncWheelMounts(RigidBody& b, std::uint64_t version);
  void SyncGroups(std::vector<Collider*>& rehome);
  void SyncOwnStatics(std::vector<Collider*>& rehome);
  void WakeOnMovedStatics();
  void Step(float dt);
  void WriteBack();
  void GatherContacts();
  void AddRun(Collider& c0, Collider& c1, const btPersistentManifold* m, int first);
  void AddTriggerOverlaps();
  void Dispatch();
  void Notify(Collider& self, Collider& other, const Event& e, bool sideA);
};

// The nearest body on the node or above it (bodies being destroyed do not count).
RigidBody* NearestBody(const Node& node);
// A collider's placement relative to an owner node (centre offset included, scale excluded).
btTransform RelativeTo(const Node& owner, const Collider& c);

// A node's placement (scale excluded) as a Bullet transform.
inline btTransform NodeTransform(const Node& n) { return ToBt(n.position(), n.rotation()); }

// A compound child's placement in its body's frame (the centre-of-mass frame).
inline btTransform ChildInBody(const btTransform& relative, const glm::vec3& com) {
  btTransform t = relative;
  t.setOrigin(relative.getOrigin() - ToBt(com));
  return t;
}

// Adds a collider's shape to a compound, remembering where it sits.
inline void AddChild(btCompoundShape& compound, Collider& c, const btTransform& t) {
  compound.addChildShape(t, c.state().shape.get());
  c.state().childIndex = compound.getNumChildShapes() - 1;
}

// ---- fetching ahead ------------------------------------------------------------------------
// A pass over thousands of cars otherwise waits on memory at nearly every object it reaches (a
// car's data does not stay in the cache from one step to the next). PrefetchAhead fetches the
// data of the next few bodies of a list in stages, each stage reading only what the stage before
// fetched one turn earlier, so that no stage waits and a body's data is at hand on its turn.
// These are hints only: nothing changes, and a line not fetched costs no more than before.

inline void Prefetch(const void* p) { __builtin_prefetch(p); }

// Every cache line of the bytes [from, to).
inline void PrefetchRange(const void* from, const void* to) {
  const auto first = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t{63};
  for (auto at = first; at < reinterpret_cast<std::uintptr_t>(to); at += 64) Prefetch(reinterpret_cast<const void*>(at));
}

template <class T>
void PrefetchWhole(const T& object) {
  PrefetchRange(&object, &object + 1);
}

// A node's lines that a step uses: the first holds its parent, children list and transform
// version (all that marking it moved touches), the next its local placement.
inline void PrefetchNode(const Node& n) { Prefetch(&n.children()); }
inline void PrefetchPlacement(const Node& n) { Prefetch(&n.localPosition()); }

// Which pass fetches: each needs its own part of a car.
enum class PrefetchFor {
  Sync,       // the sync: the body's state and node (and, without a vehicle, its velocity)
  Vehicles,   // the vehicle update: wheel settings, wheel nodes' versions, all of Bullet's wheel
  WriteBack,  // the write-back: the node and its children marked moved, the wheels' roll
};

// Stage 3 is the furthest ahead (the component), stage 0 the turn before the body's own.
inline void PrefetchBody(const RigidBody& b, int stage, PrefetchFor pass) {
  const bool writeBack = pass == PrefetchFor::WriteBack;
  switch (stage) {
    case 3:
      Prefetch(&b);
      return;
    case 2:
      PrefetchRange(&b.state(), &b.state().followers + 1);
      PrefetchNode(b.node());
      if (writeBack) PrefetchPlacement(b.node());
      return;
    case 1: {
      const auto& s = b.state();
      if (pass == PrefetchFor::Sync) {
        if (!s.vehicle && s.inWorld) Prefetch(&s.body->getLinearVelocity());
        return;
      }
      Prefetch(s.body.get());
      Prefetch(&s.body->getLinearVelocity());
      if (s.vehicle && !writeBack) PrefetchWhole(*s.vehicle);
      Prefetch(s.vehicleWheels.data());
      Prefetch(b.node().children().data());
      return;
    }
    default: {
      if (pass == PrefetchFor::Sync) return;
      const auto& s = b.state();
      for (const auto& child : b.node().children()) PrefetchNode(*child);
      if (writeBack) {  // the roll: the line of each wheel's state that it uses
        for (const Wheel* w : s.vehicleWheels) Prefetch(&w->state());
        return;
      }
      for (const Wheel* w : s.vehicleWheels) PrefetchRange(w, &w->state().ownerSeen + 1);
      if (s.vehicle)
        for (int i = 0; i < s.vehicle->getNumWheels(); ++i) PrefetchWhole(s.vehicle->getWheelInfo(i));
    }
  }
}

// Before the turn of bodies[i]: the next four bodies each get their stage.
inline void PrefetchAhead(const std::vector<RigidBody*>& bodies, std::size_t i, PrefetchFor pass) {
  for (std::size_t stage = 0; stage < 4; ++stage)
    if (i + 1 + stage < bodies.size()) PrefetchBody(*bodies[i + 1 + stage], static_cast<int>(stage), pass);
}

// Removes a collider's shape from a compound; the last child takes its place.
inline void RemoveChild(btCompoundShape& compound, Collider& c) {
  const int i = c.state().childIndex;
  c.state().childIndex = -1;
  if (i < 0 || i >= compound.getNumChildShapes() || compound.getChildShape(i) != c.state().shape.get()) return;
  compound.removeChildShapeByIndex(i);
  if (i < compound.getNumChildShapes())
    static_cast<Collider*>(compound.getChildShape(i)->getUserPointer())->state().childIndex = i;
  compound.recalculateLocalAabb();
}

}  // namespace flycar
