#include <algorithm>
#include <cmath>
#include <new>

#include <glm/gtc/constants.hpp>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsBackend.h"
#include "engine/physics/SphereCollider.h"

namespace flycar {

// ---- Bullet helpers ------------------------------------------------------------------------

namespace {

std::uint64_t PairKey(const Collider& a, const Collider& b) {
  return (static_cast<std::uint64_t>(a.state().id) << 32) | b.state().id;
}


// Adds a collider's shape to a compound, remembering where it sits.
void AddChild(btCompoundShape& compound, Collider& c, const btTransform& t) {
  compound.addChildShape(t, c.state().shape.get());
  c.state().childIndex = compound.getNumChildShapes() - 1;
}

// Removes a collider's shape from a compound; the last child takes its place.
void RemoveChild(btCompoundShape& compound, Collider& c) {
  const int i = c.state().childIndex;
  c.state().childIndex = -1;
  if (i < 0 || i >= compound.getNumChildShapes() || compound.getChildShape(i) != c.state().shape.get()) return;
  compound.removeChildShapeByIndex(i);
  if (i < compound.getNumChildShapes())
    static_cast<Collider*>(compound.getChildShape(i)->getUserPointer())->state().childIndex = i;
  compound.recalculateLocalAabb();
}

btTransform NodeTransform(const Node& n) { return ToBt(n.position(), n.rotation()); }

// Whether the node's scale changed since the collider's shape was built.
bool Rescaled(const Collider& c) {
  const glm::vec3 d = glm::abs(glm::abs(c.node().lossyScale()) - c.state().builtScale);
  return d.x > 1e-5f || d.y > 1e-5f || d.z > 1e-5f;
}

// A compound child's placement in its body's frame (the centre-of-mass frame).
btTransform ChildInBody(const btTransform& relative, const glm::vec3& com) {
  btTransform t = relative;
  t.setOrigin(relative.getOrigin() - ToBt(com));
  return t;
}

}  // namespace

Collider::State::~State() = default;
RigidBody::State::~State() = default;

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

// ---- trigger overlaps ----------------------------------------------------------------------

namespace {

btCollisionAlgorithmConstructionInfo AlgorithmInfo(btDispatcher* dispatcher) {
  btCollisionAlgorithmConstructionInfo info;
  info.m_dispatcher1 = dispatcher;
  return info;
}

bool CompoundOrConvex(const btCollisionShape* shape) { return shape && (shape->isCompound() || shape->isConvex()); }

// Separating-axis test of two boxes (half extents h0, h1, margins included).
bool BoxesOverlap(const btVector3& h0, const btTransform& t0, const btVector3& h1, const btTransform& t1) {
  const btMatrix3x3 r = t0.getBasis().transposeTimes(t1.getBasis());  // r[i][j] = axis i of 0 · axis j of 1
  const btVector3 t = t0.invXform(t1.getOrigin());                    // centre of 1 in the frame of 0
  btMatrix3x3 a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = btFabs(r[i][j]) + btScalar(1e-6);  // edges near parallel
  for (int i = 0; i < 3; ++i)
    if (btFabs(t[i]) > h0[i] + h1[0] * a[i][0] + h1[1] * a[i][1] + h1[2] * a[i][2]) return false;
  for (int j = 0; j < 3; ++j) {
    const btScalar along = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (btFabs(along) > h0[0] * a[0][j] + h0[1] * a[1][j] + h0[2] * a[2][j] + h1[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = h0[i1] * a[i2][j] + h0[i2] * a[i1][j];
      const btScalar rb = h1[j1] * a[i][j2] + h1[j2] * a[i][j1];
      if (btFabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// The children of an object's shape: a compound's, or the shape itself as child -1.
struct Children {
  const btCollisionShape* shape;
  const btCompoundShape* compound;
  btTransform world;
  int count() const { return compound ? compound->getNumChildShapes() : 1; }
  const btCollisionShape* child(int i) const { return compound ? compound->getChildShape(i) : shape; }
  btTransform placement(int i) const { return compound ? world * compound->getChildTransform(i) : world; }
  int index(int i) const { return compound ? i : -1; }
  explicit Children(const btCollisionObject& o)
      : shape(o.getCollisionShape()),
        compound(shape->isCompound() ? static_cast<const btCompoundShape*>(shape) : nullptr),
        world(o.getWorldTransform()) {}
};

}  // namespace

TriggerOverlap::TriggerOverlap(btDispatcher* dispatcher, std::vector<TriggerOverlap*>& registry,
                               const btCollisionObject* o0, const btCollisionObject* o1)
    : btCollisionAlgorithm(AlgorithmInfo(dispatcher)), object0(o0), object1(o1), registry_(registry) {
  registry_.push_back(this);
}

TriggerOverlap::~TriggerOverlap() { std::erase(registry_, this); }

void TriggerOverlap::processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*,
                                      const btDispatcherInfo&, btManifoldResult*) {
  Test();
}

bool TriggerOverlap::Handles(const btCollisionObject& o0, const btCollisionObject& o1) {
  return (!o0.hasContactResponse() || !o1.hasContactResponse()) && CompoundOrConvex(o0.getCollisionShape()) &&
         CompoundOrConvex(o1.getCollisionShape());
}

bool TriggerOverlap::ShapesOverlap(const btCollisionShape& s0, const btTransform& t0, const btCollisionShape& s1,
                                   const btTransform& t1) {
  if (s0.getShapeType() == BOX_SHAPE_PROXYTYPE && s1.getShapeType() == BOX_SHAPE_PROXYTYPE)
    return BoxesOverlap(static_cast<const btBoxShape&>(s0).getHalfExtentsWithMargin(), t0,
                        static_cast<const btBoxShape&>(s1).getHalfExtentsWithMargin(), t1);
  if (!s0.isConvex() || !s1.isConvex()) return false;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver depth;
  btGjkPairDetector gjk(static_cast<const btConvexShape*>(&s0), static_cast<const btConvexShape*>(&s1), &simplex,
                        &depth);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = t0;
  input.m_transformB = t1;
  btPointCollector closest;
  gjk.getClosestPoints(input, closest, nullptr);
  return closest.m_hasResult && closest.m_distance < 0.0f;
}

void TriggerOverlap::Test() {
  overlaps.clear();
  const Children c0(*object0), c1(*object1);
  // The children of the smaller side, each against the other side's tree of children (a road
  // segment's group has hundreds).
  const bool swap = c0.count() > c1.count();
  const Children& few = swap ? c1 : c0;
  const Children& many = swap ? c0 : c1;
  const btDbvt* tree = many.compound ? many.compound->getDynamicAabbTree() : nullptr;
  const btTransform manyInverse = many.world.inverse();
  auto test = [&](const btCollisionShape& s, const btTransform& t, const btVector3& lo, const btVector3& hi, int i, int j) {
    const btCollisionShape& other = *many.child(j);
    const btTransform placement = many.placement(j);
    btVector3 otherLo, otherHi;
    other.getAabb(placement, otherLo, otherHi);
    if (!TestAabbAgainstAabb2(lo, hi, otherLo, otherHi) || !ShapesOverlap(s, t, other, placement)) return;
    overlaps.push_back(swap ? ChildPair{many.index(j), few.index(i)} : ChildPair{few.index(i), many.index(j)});
  };
  for (int i = 0; i < few.count(); ++i) {
    const btCollisionShape& s = *few.child(i);
    const btTransform t = few.placement(i);
    btVector3 lo, hi;
    s.getAabb(t, lo, hi);
    bool walked = tree && tree->m_root;
    if (walked) {
      btVector3 localLo, localHi;
      s.getAabb(manyInverse * t, localLo, localHi);
      const btDbvtVolume volume = btDbvtVolume::FromMM(localLo, localHi);
      const btDbvtNode* stack[96];
      int top = 0;
      stack[top++] = tree->m_root;
      while (top > 0 && walked) {
        const btDbvtNode* n = stack[--top];
        if (!Intersect(n->volume, volume)) continue;
        if (n->isleaf()) {
          test(s, t, lo, hi, i, n->dataAsInt);
        } else if (top + 2 <= 96) {
          stack[top++] = n->childs[0];
          stack[top++] = n->childs[1];
        } else {
          walked = false;  // deeper than any sane tree: start this child again one by one
        }
      }
      if (walked) continue;
      overlaps.erase(std::remove_if(overlaps.begin(), overlaps.end(),
                                    [&](const ChildPair& p) { return (swap ? p.child1 : p.child0) == few.index(i); }),
                     overlaps.end());
    }
    for (int j = 0; j < many.count(); ++j) test(s, t, lo, hi, i, j);
  }
}

void PhysicsWorld::Impl::BeforeSolver(btDynamicsWorld* dynamicsWorld, btScalar step) {
  auto* self = static_cast<Impl*>(dynamicsWorld->getWorldUserInfo());
  if (self->vehiclesDirty) {  // the vehicles in body order, without visiting every body each step
    self->vehicles.clear();
    for (RigidBody* b : self->bodies)
      if (b->state().vehicle && b->state().inWorld) self->vehicles.push_back(b->state().vehicle.get());
    self->vehiclesDirty = false;
  }
  for (CarVehicle* v : self->vehicles) v->updateVehicle(step);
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
  if (!object) return nullptr;
  const auto kind = static_cast<ObjectKind>(object->getUserIndex());
  if (kind == ObjectKind::Own) return static_cast<Collider*>(object->getUserPointer());
  const btCollisionShape* shape = object->getCollisionShape();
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

// ---- colliders -----------------------------------------------------------------------------

void PhysicsWorld::Impl::BuildShape(Collider& c) {
  auto& s = c.state();
  s.shape.reset();
  s.meshArrays.reset();
  s.meshKeep.reset();
  const glm::vec3 scale = glm::abs(c.node().lossyScale());
  s.builtScale = scale;
  auto positive = [](float v) { return std::isfinite(v) && v > 1e-4f ? v : 1e-4f; };
  switch (c.shape()) {
    case ColliderShape::Box: {
      const glm::vec3 half = static_cast<BoxCollider&>(c).size() * scale * 0.5f;
      s.shape = std::make_unique<btBoxShape>(
          btVector3(positive(half.x), positive(half.y), positive(half.z)));
      break;
    }
    case ColliderShape::Sphere: {
      const float r = static_cast<SphereCollider&>(c).radius() * std::max({scale.x, scale.y, scale.z});
      s.shape = std::make_unique<btSphereShape>(positive(r));
      break;
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<CapsuleCollider&>(c);
      const int axis = std::clamp(cap.direction(), 0, 2);
      const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float r = positive(cap.radius() * across);
      const float cylinder = std::max(cap.height() * scale[axis] - 2.0f * r, 0.0f);
      if (axis == 0) s.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (axis == 1) s.shape = std::make_unique<btCapsuleShape>(r, cylinder);
      else s.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      break;
    }
    case ColliderShape::Mesh: {
      const auto& mesh = static_cast<MeshCollider&>(c).mesh();
      if (!mesh || mesh->indices.size() < 3 || mesh->vertices.empty()) {
        Log::Warning("MeshCollider on '{}' has no triangles; it collides with nothing", c.node().name());
        return;
      }
      if (mesh->indices.size() % 3 != 0) {
        Log::Error("MeshCollider on '{}': {} indices do not make whole triangles; no shape",
                   c.node().name(), mesh->indices.size());
        return;
      }
      for (std::uint32_t index : mesh->indices)
        if (index >= mesh->vertices.size()) {
          Log::Error("MeshCollider on '{}': index {} is out of range ({} vertices); no shape",
                     c.node().name(), index, mesh->vertices.size());
          return;
        }
      s.meshKeep = mesh;
      btIndexedMesh part;
      part.m_numTriangles = static_cast<int>(mesh->indices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
      part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
      part.m_numVertices = static_cast<int>(mesh->vertices.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
      part.m_vertexStride = sizeof(glm::vec3);
      part.m_indexType = PHY_INTEGER;
      part.m_vertexType = PHY_FLOAT;
      s.meshArrays = std::make_unique<btTriangleIndexVertexArray>();
      s.meshArrays->addIndexedMesh(part, PHY_INTEGER);
      auto shape = std::make_unique<btBvhTriangleMeshShape>(s.meshArrays.get(), true, true);
      if (glm::any(glm::greaterThan(glm::abs(scale - glm::vec3(1.0f)), glm::vec3(1e-5f))))
        shape->setLocalScaling(ToBt(scale));
      s.shape = std::move(shape);
      break;
    }
  }
  s.shape->setUserPointer(&c);
}

static StaticGroup& FindGroup(PhysicsWorld::Impl& impl, Node& root, bool trigger, int layer) {
  for (auto& g : impl.groupList)
    if (g->root == &root && g->trigger == trigger && g->layer == layer) return *g;
  auto g = std::make_unique<StaticGroup>();
  g->root = &root;
  g->trigger = trigger;
  g->layer = layer;
  g->compound = std::make_unique<btCompoundShape>(true, 16);
  if (trigger) {
    g->object = std::make_unique<btCollisionObject>();
    g->object->setCollisionShape(g->compound.get());
    g->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
  } else {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, g->compound.get());
    g->object = std::make_unique<btRigidBody>(info);
  }
  g->object->setWorldTransform(NodeTransform(root));
  g->object->setUserPointer(nullptr);  // its child shapes name their colliders
  g->object->setUserIndex(static_cast<int>(ObjectKind::Group));
  g->object->setUserIndex2(layer);
  if (trigger) {
    impl.dynamics.addCollisionObject(g->object.get(), groups::kStaticTrigger,
                                     groups::kDynamic | groups::kKinematic | groups::kBodyTrigger);
    g->object->forceActivationState(ISLAND_SLEEPING);  // bounds change only when it moves
  } else {
    impl.dynamics.addRigidBody(static_cast<btRigidBody*>(g->object.get()), groups::kStatic,
                               groups::kDynamic | groups::kBodyTrigger);
  }
  g->seen = root.TransformVersion();
  g->scale = root.lossyScale();
  impl.groupList.push_back(std::move(g));
  return *impl.groupList.back();
}

void PhysicsWorld::Impl::AttachCollider(Collider& c) {
  auto& s = c.state();
  if (s.home != ColliderHome::None) return;
  RigidBody* body = NearestBody(c.node());
  if (body) {
    if (c.shape() == ColliderShape::Mesh) {
      if (!s.warnedMesh)
        Log::Warning("MeshCollider on '{}' is under the body '{}': triangle meshes are static only, "
                     "so it is left out", c.node().name(), body->node().name());
      s.warnedMesh = true;
      return;
    }
    if (!body->IsActiveAndEnabled()) return;  // the body takes it when it is enabled
    BuildShape(c);
    if (!s.shape) return;
    auto& bs = body->state();
    s.body = body;
    s.relative = RelativeTo(body->node(), c);
    s.seen = c.node().TransformVersion();
    s.ownerSeen = body->node().TransformVersion();
    bs.colliders.push_back(&c);
    if (c.isTrigger()) {
      s.home = ColliderHome::BodyTrigger;
      ++bs.bodyTriggers;
      s.own = std::make_unique<btCollisionObject>();
      s.own->setCollisionShape(s.shape.get());
      s.own->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                               btCollisionObject::CF_NO_CONTACT_RESPONSE);
      s.own->setUserPointer(&c);
      s.own->setUserIndex(static_cast<int>(ObjectKind::Own));
      s.own->setUserIndex2(c.node().layer());
      s.own->setWorldTransform(NodeTransform(body->node()) * s.relative);
      if (bs.inWorld) {
        dynamics.addCollisionObject(s.own.get(), groups::kBodyTrigger, groups::kAll);
        s.own->forceActivationState(DISABLE_DEACTIVATION);
      }
    } else {
      s.home = ColliderHome::Body;
      AddToCompound(*body, c);
    }
    return;
  }
  BuildShape(c);
  if (!s.shape) return;
  s.body = nullptr;
  s.seen = c.node().TransformVersion();
  if (c.shape() == ColliderShape::Mesh) {
    s.home = ColliderHome::Own;
    s.relative = RelativeTo(c.node(), c);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, s.shape.get());
    auto object = std::make_unique<btRigidBody>(info);
    object->setWorldTransform(NodeTransform(c.node()) * s.relative);
    object->setUserPointer(&c);
    object->setUserIndex(static_cast<int>(ObjectKind::Own));
    object->setUserIndex2(c.node().layer());
    object->setFriction(c.friction());
    object->setRestitution(c.bounciness());
    if (c.isTrigger()) {
      object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      dynamics.addRigidBody(object.get(), groups::kStaticTrigger,
                            groups::kDynamic | groups::kKinematic | groups::kBodyTrigger);
    } else {
      dynamics.addRigidBody(object.get(), groups::kStatic, groups::kDynamic | groups::kBodyTrigger);
    }
    s.own = std::move(object);
    ownStatics.push_back(&c);
    return;
  }
  StaticGroup& g = FindGroup(*this, c.node().root(), c.isTrigger(), c.node().layer());
  s.home = ColliderHome::Group;
  s.group = &g;
  s.relative = RelativeTo(*g.root, c);
  s.ownerSeen = g.root->TransformVersion();
  AddChild(*g.compound, c, s.relative);
  g.colliders.push_back(&c);
  if (g.colliders.size() == 1) {
    g.object->setFriction(c.friction());
    g.object->setRestitution(c.bounciness());
  }
  dynamics.updateSingleAabb(g.object.get());
}

void PhysicsWorld::Impl::DetachCollider(Collider& c) {
  auto& s = c.state();
  switch (s.home) {
    case ColliderHome::None: return;
    case ColliderHome::Body:
      RemoveFromCompound(*s.body, c);
      std::erase(s.body->state().colliders, &c);
      break;
    case ColliderHome::BodyTrigger:
      if (s.own->getBroadphaseHandle()) dynamics.removeCollisionObject(s.own.get());
      s.own.reset();
      std::erase(s.body->state().colliders, &c);
      --s.body->state().bodyTriggers;
      break;
    case ColliderHome::Group: {
      StaticGroup* g = s.group;
      RemoveChild(*g->compound, c);
      std::erase(g->colliders, &c);
      ClearTouches(g->object.get());
      if (g->colliders.empty()) {
        dynamics.removeCollisionObject(g->object.get());
        std::erase_if(groupList, [g](const auto& p) { return p.get() == g; });
      } else {
        dynamics.updateSingleAabb(g->object.get());
      }
      break;
    }
    case ColliderHome::Own:
      dynamics.removeRigidBody(static_cast<btRigidBody*>(s.own.get()));
      s.own.reset();
      std::erase(ownStatics, &c);
      break;
  }
  s.home = ColliderHome::None;
  s.body = nullptr;
  s.group = nullptr;
}

void PhysicsWorld::Impl::ForgetCollider(Collider& c) {
  DetachCollider(c);
  std::erase_if(pairs, [&c](const TouchPair& p) { return p.a == &c || p.b == &c; });
}

// ---- bodies --------------------------------------------------------------------------------

void PhysicsWorld::Impl::RegisterBody(RigidBody& b) {
  auto& s = b.state();
  if (s.body) return;
  s.physics = this;
  s.id = nextId++;
  s.compound = std::make_unique<btCompoundShape>(true, 4);
  btRigidBody::btRigidBodyConstructionInfo info(s.mass, nullptr, s.compound.get());
  s.body = MakeIn(bodyArena, info);
  s.body->setUserPointer(&b);
  s.body->setUserIndex(static_cast<int>(ObjectKind::Body));
  s.body->setUserIndex2(b.node().layer());
  s.depth = 0;
  for (const Node* n = b.node().parent(); n; n = n->parent()) ++s.depth;
  auto at = std::upper_bound(bodies.begin(), bodies.end(), &b, [](RigidBody* x, RigidBody* y) {
    return x->state().depth != y->state().depth ? x->state().depth < y->state().depth
                                                : x->state().id < y->state().id;
  });
  bodies.insert(at, &b);
  vehiclesDirty = true;
}

void PhysicsWorld::Impl::ApplyMassProps(RigidBody& b) {
  auto& s = b.state();
  if (s.kinematic) {
    s.body->setMassProps(0.0f, btVector3(0, 0, 0));
  } else {
    btVector3 inertia(0, 0, 0);
    if (s.compound->getNumChildShapes() > 0) s.compound->calculateLocalInertia(s.mass, inertia);
    if (inertia.isZero()) inertia.setValue(s.mass / 6.0f, s.mass / 6.0f, s.mass / 6.0f);  // a 1 m cube
    s.body->setMassProps(s.mass, inertia);
  }
  s.body->updateInertiaTensor();
}

void PhysicsWorld::Impl::ApplyFlags(RigidBody& b) {
  auto& s = b.state();
  btRigidBody& body = *s.body;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                           btCollisionObject::CF_KINEMATIC_OBJECT);
  if (s.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
  auto factor = [&](std::uint32_t first) {
    return btVector3(s.constraints & first ? 0.0f : 1.0f, s.constraints & (first << 1) ? 0.0f : 1.0f,
                     s.constraints & (first << 2) ? 0.0f : 1.0f);
  };
  body.setLinearFactor(factor(Freeze::PositionX));
  body.setAngularFactor(factor(Freeze::RotationX));
  body.setDamping(std::clamp(s.drag, 0.0f, 1.0f), std::clamp(s.angularDrag, 0.0f, 1.0f));
  if (s.useGravity && !s.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(dynamics.getGravity());
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  for (Collider* c : s.colliders)
    if (c->state().home == ColliderHome::Body) {
      body.setFriction(c->friction());
      body.setRestitution(c->bounciness());
      break;
    }
  if (s.kinematic || !s.sleepingAllowed || !s.wheels.empty())
    body.forceActivationState(DISABLE_DEACTIVATION);
  else if (body.getActivationState() == DISABLE_DEACTIVATION || body.getActivationState() == ISLAND_SLEEPING)
    body.forceActivationState(ACTIVE_TAG);
}

static void AddBodyToWorld(PhysicsWorld::Impl& impl, RigidBody& b) {
  auto& s = b.state();
  if (s.kinematic)
    impl.dynamics.addRigidBody(s.body.get(), groups::kKinematic,
                               groups::kDynamic | groups::kStaticTrigger | groups::kBodyTrigger);
  else
    impl.dynamics.addRigidBody(s.body.get(), groups::kDynamic, groups::kAll);
  impl.ApplyFlags(b);  // adding resets gravity and activation
}

void PhysicsWorld::Impl::PlaceBody(RigidBody& b) {
  auto& s = b.state();
  const btTransform t = NodeTransform(b.node()) * btTransform(btQuaternion::getIdentity(), ToBt(s.com));
  s.body->setWorldTransform(t);
  s.body->setInterpolationWorldTransform(t);
  s.body->setCenterOfMassTransform(t);
  if (s.inWorld) {
    dynamics.updateSingleAabb(s.body.get());
    s.body->activate(true);
  }
  s.seen = b.node().TransformVersion();
}

void PhysicsWorld::Impl::AddToCompound(RigidBody& b, Collider& c) {
  auto& s = b.state();
  AddChild(*s.compound, c, ChildInBody(c.state().relative, s.com));
  ApplyMassProps(b);
  ApplyFlags(b);
  if (s.inWorld) {
    dynamics.updateSingleAabb(s.body.get());
    s.body->activate(true);
  }
}

void PhysicsWorld::Impl::RemoveFromCompound(RigidBody& b, Collider& c) {
  auto& s = b.state();
  RemoveChild(*s.compound, c);
  ClearTouches(s.body.get());
  ApplyMassProps(b);
  if (s.inWorld) {
    dynamics.updateSingleAabb(s.body.get());
    s.body->activate(true);
  }
}

void PhysicsWorld::Impl::Adopt(RigidBody& b) {
  for (Collider* c : b.node().GetComponentsInChildren<Collider>()) {
    if (!c->IsActiveAndEnabled() || NearestBody(c->node()) != &b) continue;
    auto& cs = c->state();
    if (cs.body == &b) continue;
    if (!cs.physics) {
      cs.physics = this;
      cs.id = nextId++;
    }
    DetachCollider(*c);
    AttachCollider(*c);
  }
  for (Wheel* w : b.node().GetComponentsInChildren<Wheel>()) {
    if (!w->IsActiveAndEnabled() || NearestBody(w->node()) != &b || w->state().body == &b) continue;
    w->state().physics = this;
    DetachWheel(*w);
    AttachWheel(*w);
  }
}

void PhysicsWorld::Impl::EnterWorld(RigidBody& b) {
  auto& s = b.state();
  RegisterBody(b);
  if (s.inWorld) return;
  PlaceBody(b);
  s.scale = b.node().lossyScale();
  Adopt(b);
  ApplyMassProps(b);
  AddBodyToWorld(*this, b);
  s.inWorld = true;
  if (!s.kinematic) {
    s.body->setLinearVelocity(ToBt(s.velocity));
    s.body->setAngularVelocity(ToBt(s.angularVelocity));
  }
  const btTransform nodeT = NodeTransform(b.node());
  for (Collider* c : s.colliders)
    if (c->state().home == ColliderHome::BodyTrigger && !c->state().own->getBroadphaseHandle()) {
      c->state().own->setWorldTransform(nodeT * c->state().relative);
      dynamics.addCollisionObject(c->state().own.get(), groups::kBodyTrigger, groups::kAll);
      c->state().own->forceActivationState(DISABLE_DEACTIVATION);
    }
  s.vehicleDirty = true;
  RebuildVehicle(b);
}

void PhysicsWorld::Impl::LeaveWorld(RigidBody& b) {
  auto& s = b.state();
  if (!s.inWorld) return;
  s.velocity = s.kinematic ? glm::vec3(0.0f) : ToGlm(s.body->getLinearVelocity());
  s.angularVelocity = s.kinematic ? glm::vec3(0.0f) : ToGlm(s.body->getAngularVelocity());
  RemoveJointsOf(b);
  RemoveVehicle(b);
  for (Collider* c : s.colliders)
    if (c->state().home == ColliderHome::BodyTrigger && c->state().own->getBroadphaseHandle())
      dynamics.removeCollisionObject(c->state().own.get());
  dynamics.removeRigidBody(s.body.get());
  s.inWorld = false;
  for (Wheel* w : s.wheels) w->state().grounded = false;
}

void PhysicsWorld::Impl::DestroyBody(RigidBody& b) {
  auto& s = b.state();
  s.dying = true;
  LeaveWorld(b);
  const auto colliders = s.colliders;
  for (Collider* c : colliders) DetachCollider(*c);
  for (Collider* c : colliders)
    if (c->IsActiveAndEnabled()) AttachCollider(*c);  // to the next body up, or static
  const auto wheels = s.wheels;
  for (Wheel* w : wheels) DetachWheel(*w);
  for (Wheel* w : wheels)
    if (w->IsActiveAndEnabled()) AttachWheel(*w);
  // Colliders that waited for this body (it was disabled) find their place now.
  for (Collider* c : b.node().GetComponentsInChildren<Collider>())
    if (c->IsActiveAndEnabled() && c->state().physics && c->state().home == ColliderHome::None) AttachCollider(*c);
  std::erase(bodies, &b);
  vehiclesDirty = true;
  for (Joint* j : joints) EnsureJoint(*j);
}

void PhysicsWorld::Impl::Readd(RigidBody& b) {
  auto& s = b.state();
  if (!s.inWorld) {
    ApplyMassProps(b);
    ApplyFlags(b);
    return;
  }
  dynamics.removeRigidBody(s.body.get());
  ApplyMassProps(b);
  AddBodyToWorld(*this, b);
}

void PhysicsWorld::Impl::ChangeCenterOfMass(RigidBody& b, const glm::vec3& com) {
  auto& s = b.state();
  if (glm::all(glm::lessThan(glm::abs(com - s.com), glm::vec3(1e-6f)))) return;
  s.com = com;
  if (!s.body) return;
  for (int i = 0; i < s.compound->getNumChildShapes(); ++i) {
    auto* c = static_cast<Collider*>(s.compound->getChildShape(i)->getUserPointer());
    s.compound->updateChildTransform(i, ChildInBody(c->state().relative, com), false);
  }
  s.compound->recalculateLocalAabb();
  const btVector3 v = s.body->getLinearVelocity(), w = s.body->getAngularVelocity();
  PlaceBody(b);
  s.body->setLinearVelocity(v);
  s.body->setAngularVelocity(w);
  ApplyMassProps(b);
  if (s.vehicle)
    for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
      Wheel* wheel = s.vehicleWheels[static_cast<std::size_t>(i)];
      const glm::quat inv = glm::inverse(b.node().rotation());
      s.vehicle->getWheelInfo(i).m_chassisConnectionPointCS =
          ToBt(inv * (wheel->node().position() - b.node().position()) - com);
    }
}

// ---- wheels --------------------------------------------------------------------------------

void PhysicsWorld::Impl::AttachWheel(Wheel& w) {
  auto& ws = w.state();
  if (ws.body) return;
  RigidBody* b = NearestBody(w.node());
  if (!b) {
    Log::Warning("Wheel on '{}' has no RigidBody above it; it does nothing", w.node().name());
    return;
  }
  ws.body = b;
  ws.index = -1;
  b->state().wheels.push_back(&w);
  b->state().vehicleDirty = true;
}

void PhysicsWorld::Impl::DetachWheel(Wheel& w) {
  auto& ws = w.state();
  if (!ws.body) return;
  auto& bs = ws.body->state();
  std::erase(bs.wheels, &w);
  if (bs.vehicle && ws.index >= 0) RemoveVehicle(*ws.body);
  bs.vehicleDirty = true;
  ws.body = nullptr;
  ws.index = -1;
  ws.grounded = false;
  ws.hit = WheelHit{};
}

void PhysicsWorld::Impl::RemoveVehicle(RigidBody& b) {
  auto& s = b.state();
  s.vehicle.reset();
  s.raycaster.reset();
  for (Wheel* w : s.vehicleWheels) w->state().index = -1;
  s.vehicleWheels.clear();
  s.vehicleDirty = true;
  vehiclesDirty = true;
}

void PhysicsWorld::Impl::RebuildVehicle(RigidBody& b) {
  auto& s = b.state();
  RemoveVehicle(b);
  s.vehicleDirty = false;
  if (!s.inWorld || s.wheels.empty()) return;
  s.raycaster = std::make_unique<WheelRaycaster>(dynamics, s.body.get());
  s.raycaster->hits.resize(s.wheels.size());
  btRaycastVehicle::btVehicleTuning tuning;
  s.vehicle = std::make_unique<CarVehicle>(tuning, s.body.get(), s.raycaster.get());
  s.vehicle->setCoordinateSystem(0, 1, 2);
  const glm::quat inv = glm::inverse(b.node().rotation());
  for (Wheel* w : s.wheels) {
    const glm::vec3 local = inv * (w->node().position() - b.node().position()) - s.com;
    s.vehicle->addWheel(ToBt(local), btVector3(0, -1, 0), btVector3(-1, 0, 0), w->suspensionDistance(),
                        w->radius(), tuning, w->steerAngle != 0.0f);
    w->state().index = static_cast<int>(s.vehicleWheels.size());
    w->state().seen = w->node().TransformVersion();
    w->state().ownerSeen = b.node().TransformVersion();
    s.vehicleWheels.push_back(w);
  }
  ApplyFlags(b);
  PushWheels(b);
  vehiclesDirty = true;
}

void PhysicsWorld::Impl::PushWheels(RigidBody& b) {
  auto& s = b.state();
  const float maxForce = std::max(s.mass, 1.0f) * 9.81f * 20.0f;
  for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
    const Wheel& w = *s.vehicleWheels[static_cast<std::size_t>(i)];
    btWheelInfo& info = s.vehicle->getWheelInfo(i);
    const float r = std::max(w.radius(), 0.01f);
    info.m_wheelsRadius = r;
    info.m_suspensionRestLength1 = std::max(w.suspensionDistance(), 0.0f);
    info.m_maxSuspensionTravelCm = std::max(w.suspensionDistance(), 0.0f) * 100.0f;
    info.m_suspensionStiffness = w.suspensionStiffness;
    info.m_wheelsDampingCompression = w.suspensionCompression;
    info.m_wheelsDampingRelaxation = w.suspensionRelaxation;
    info.m_frictionSlip = w.frictionSlip;
    info.m_rollInfluence = w.rollInfluence;
    info.m_maxSuspensionForce = maxForce;
    const float brake = std::isfinite(w.brakeTorque) ? std::max(w.brakeTorque, 0.0f) : 0.0f;
    const float motor = std::isfinite(w.motorTorque) ? w.motorTorque : 0.0f;
    // Bullet's brake is the most impulse a step may spend stopping the wheel.
    info.m_brake = brake > 0.0f ? brake / r * Time::kFixedStep : 0.0f;
    info.m_engineForce = brake > 0.0f ? 0.0f : motor / r;
    const float steer = std::isfinite(w.steerAngle) ? w.steerAngle : 0.0f;
    s.vehicle->setSteeringValue(glm::radians(steer), i);
  }
}

void PhysicsWorld::Impl::ReadWheels(RigidBody& b, float dt) {
  auto& s = b.state();
  const btTransform& chassis = s.body->getWorldTransform();
  for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
    Wheel& w = *s.vehicleWheels[static_cast<std::size_t>(i)];
    auto& ws = w.state();
    const btWheelInfo& info = s.vehicle->getWheelInfo(i);
    const auto& ray = info.m_raycastInfo;
    ws.grounded = ray.m_isInContact;
    const auto& h = s.raycaster->hits[static_cast<std::size_t>(i)];
    Collider* touched = ws.grounded ? ColliderOf(h.object, h.child) : nullptr;
    if (ws.hit.collider.get() != touched) ws.hit.collider = Ref<Collider>(touched);
    ws.hit.point = ToGlm(ray.m_contactPointWS);
    ws.hit.normal = ws.grounded ? ToGlm(ray.m_contactNormalWS) : glm::vec3(0, 1, 0);
    ws.hit.suspensionLength = ray.m_suspensionLength;
    ws.hardPoint = ToGlm(ray.m_hardPointWS);
    ws.down = ToGlm(ray.m_wheelDirectionWS);
    if (ws.grounded) {
      // Rolling speed: the contact's velocity along the steered wheel's heading on the ground.
      const btVector3 vel = s.body->getVelocityInLocalPoint(ray.m_hardPointWS - chassis.getOrigin());
      const btVector3 axle = info.m_worldTransform.getBasis().getColumn(0);
      btVector3 fwd = axle.cross(ray.m_contactNormalWS);
      const btScalar len = fwd.length();
      const float along = len > 1e-6f ? fwd.dot(vel) / len : 0.0f;
      ws.rpm = along / (glm::two_pi<float>() * info.m_wheelsRadius) * 60.0f;
    } else {
      ws.rpm *= 0.99f;  // a wheel in the air slowly stops
    }
    ws.rotation = std::fmod(ws.rotation + ws.rpm / 60.0f * glm::two_pi<float>() * dt, glm::two_pi<float>());
  }
}

// ---- joints --------------------------------------------------------------------------------

void PhysicsWorld::Impl::RemoveJoint(Joint& j) {
  auto& s = j.state();
  if (!s.constraint) return;
  dynamics.removeConstraint(s.constraint.get());
  if (s.a) s.a->activate(true);
  if (s.b) s.b->activate(true);
  s.constraint.reset();
  s.a = s.b = nullptr;
}

void PhysicsWorld::Impl::RemoveJointsOf(RigidBody& b) {
  for (Joint* j : joints) {
    auto& s = j->state();
    if (s.constraint && (s.a == b.state().body.get() || s.b == b.state().body.get())) RemoveJoint(*j);
  }
}

void PhysicsWorld::Impl::ApplyJointLimits(Joint& j) {
  auto& s = j.state();
  if (!s.constraint) return;
  const JointMotion motion[3] = {j.angularXMotion(), j.angularYMotion(), j.angularZMotion()};
  for (int axis = 0; axis < 3; ++axis) {
    if (motion[axis] == JointMotion::Locked) s.constraint->setLimit(3 + axis, 0.0f, 0.0f);
    else s.constraint->setLimit(3 + axis, 1.0f, -1.0f);  // lower above upper: free
  }
  if (s.a) s.a->activate(true);
  if (s.b) s.b->activate(true);
}

void PhysicsWorld::Impl::EnsureJoint(Joint& j) {
  auto& s = j.state();
  RigidBody* a = NearestBody(j.node());
  if (a && &a->node() != &j.node()) a = nullptr;
  RigidBody* other = j.connectedBody();
  if (other && other->state().dying) other = nullptr;
  const bool otherReady = other ? other->state().inWorld : !s.wantsBody;
  const bool want = j.IsActiveAndEnabled() && a && a->state().inWorld && otherReady && a != other;
  btRigidBody* ba = want ? a->state().body.get() : nullptr;
  btRigidBody* bb = want && other ? other->state().body.get() : nullptr;
  if (s.constraint && (!want || s.a != ba || s.b != bb)) RemoveJoint(j);
  if (!want || s.constraint) return;
  if (!s.framed || s.formedB != other) {
    s.frameA = btTransform(btQuaternion::getIdentity(), ToBt(j.anchor() - a->state().com));
    const btTransform world = ba->getWorldTransform() * s.frameA;
    s.frameB = bb ? bb->getWorldTransform().inverse() * world : world;
    s.framed = true;
    s.formedB = other;
  }
  if (bb)
    s.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*ba, *bb, s.frameA, s.frameB, RO_XZY);
  else
    s.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(btTypedConstraint::getFixedBody(), *ba,
                                                                    s.frameB, s.frameA, RO_XZY);
  s.constraint->setUserConstraintPtr(&j);
  s.constraint->setLinearLowerLimit(btVector3(0, 0, 0));
  s.constraint->setLinearUpperLimit(btVector3(0, 0, 0));
  s.a = ba;
  s.b = bb;
  ApplyJointLimits(j);
  dynamics.addConstraint(s.constraint.get(), true);
}

// ---- steps ---------------------------------------------------------------------------------

void PhysicsWorld::Impl::Sync() {
  ++syncs;
  std::vector<Collider*> rehome;
  for (RigidBody* b : bodies) {
    auto& s = b->state();
    if (!s.inWorld) continue;
    const std::uint64_t v = b->node().TransformVersion();
    if (v != s.seen) {  // moved by code: teleport; a new scale rebuilds its shapes
      PlaceBody(*b);
      const glm::vec3 scale = b->node().lossyScale();
      if (glm::any(glm::greaterThan(glm::abs(scale - s.scale), glm::vec3(1e-5f)))) {
        s.scale = scale;
        rehome.insert(rehome.end(), s.colliders.begin(), s.colliders.end());
      }
    }
    bool childMoved = false;
    for (Collider* c : s.colliders) {
      auto& cs = c->state();
      const std::uint64_t cv = c->node().TransformVersion();
      if (cv - cs.seen != v - cs.ownerSeen) {
        if (NearestBody(c->node()) != b || Rescaled(*c)) {
          rehome.push_back(c);
        } else {
          cs.relative = RelativeTo(b->node(), *c);
          if (cs.home == ColliderHome::Body) {
            if (cs.childIndex >= 0)
              s.compound->updateChildTransform(cs.childIndex, ChildInBody(cs.relative, s.com), false);
            childMoved = true;
          }
        }
      }
      cs.seen = cv;
      cs.ownerSeen = v;
      if (cs.home == ColliderHome::BodyTrigger)
        cs.own->setWorldTransform(NodeTransform(b->node()) * cs.relative);
    }
    if (childMoved) {
      s.compound->recalculateLocalAabb();
      dynamics.updateSingleAabb(s.body.get());
    }
    if (s.vehicleDirty) RebuildVehicle(*b);
    if (s.vehicle) {
      // A wheel node moved on the body (an unfolding car): its suspension top moves with it.
      for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
        Wheel& w = *s.vehicleWheels[static_cast<std::size_t>(i)];
        auto& ws = w.state();
        const std::uint64_t wv = w.node().TransformVersion();
        if (wv - ws.seen != v - ws.ownerSeen) {
          const glm::quat inv = glm::inverse(b->node().rotation());
          s.vehicle->getWheelInfo(i).m_chassisConnectionPointCS =
              ToBt(inv * (w.node().position() - b->node().position()) - s.com);
        }
        ws.seen = wv;
        ws.ownerSeen = v;
      }
      PushWheels(*b);
    }
    // The velocity just before the step, for the relative velocity of contacts that begin in it
    // (read here, while the body is at hand, rather than in a pass of its own).
    s.preStepVelocity = s.kinematic ? glm::vec3(0.0f) : ToGlm(s.body->getLinearVelocity());
  }
  for (auto& gp : groupList) {
    StaticGroup& g = *gp;
    const std::uint64_t rv = g.root->TransformVersion();
    const bool moved = rv != g.seen;
    if (moved) {
      g.object->setWorldTransform(NodeTransform(*g.root));
      g.seen = rv;
      const glm::vec3 scale = g.root->lossyScale();
      const bool rescaled = glm::any(glm::greaterThan(glm::abs(scale - g.scale), glm::vec3(1e-5f)));
      g.scale = scale;
      if (g.root->parent() || rescaled) {  // no longer a root, or resized: rebuild its colliders
        for (Collider* c : g.colliders) rehome.push_back(c);
        continue;
      }
    }
    bool changed = false;
    for (Collider* c : g.colliders) {
      auto& cs = c->state();
      const std::uint64_t cv = c->node().TransformVersion();
      if (cv - cs.seen != rv - cs.ownerSeen) {
        if (&c->node().root() != g.root || NearestBody(c->node()) || Rescaled(*c)) {
          rehome.push_back(c);
        } else {
          cs.relative = RelativeTo(*g.root, *c);
          if (cs.childIndex >= 0) g.compound->updateChildTransform(cs.childIndex, cs.relative, false);
          changed = true;
        }
      }
      cs.seen = cv;
      cs.ownerSeen = rv;
    }
    if (changed) g.compound->recalculateLocalAabb();
    if (moved || changed) {
      dynamics.updateSingleAabb(g.object.get());
      g.movedAt = syncs;
      staticsMoved = true;
    }
  }
  for (Collider* c : ownStatics) {
    auto& cs = c->state();
    const std::uint64_t cv = c->node().TransformVersion();
    if (cv == cs.seen) continue;
    cs.seen = cv;
    if (NearestBody(c->node()) || Rescaled(*c)) {
      rehome.push_back(c);
      continue;
    }
    cs.relative = RelativeTo(c->node(), *c);
    cs.own->setWorldTransform(NodeTransform(c->node()) * cs.relative);
    dynamics.updateSingleAabb(cs.own.get());
    cs.movedAt = syncs;
    staticsMoved = true;
  }
  for (Collider* c : rehome) {
    DetachCollider(*c);
    AttachCollider(*c);
  }
  if (staticsMoved) {  // bodies asleep on a static that moved away wake up
    auto moved = [this](const Collider& c) {
      const auto& cs = c.state();
      return cs.movedAt == syncs || (cs.home == ColliderHome::Group && cs.group->movedAt == syncs);
    };
    for (const TouchPair& p : pairs) {
      RigidBody* other = moved(*p.a) ? p.b->state().body : moved(*p.b) ? p.a->state().body : nullptr;
      if (other && other->state().inWorld) other->state().body->activate(true);
    }
    staticsMoved = false;
  }
  for (Joint* j : joints) EnsureJoint(*j);
}

void PhysicsWorld::Impl::WriteBack() {
  // One pass in body order (by depth): a body's node moves only with its own write and its
  // ancestors', which come before it, so its version is final once it is written.
  for (RigidBody* b : bodies) {
    auto& s = b->state();
    if (!s.inWorld) continue;
    if (!s.kinematic && s.body->isActive()) {
      const btTransform& t = s.body->getWorldTransform();
      const glm::quat rot = glm::normalize(ToGlm(t.getRotation()));
      b->node().SetPositionAndRotation(ToGlm(t.getOrigin()) - rot * s.com, rot);
    }
    s.seen = b->node().TransformVersion();
    if (s.bodyTriggers > 0) {
      const btTransform nodeT = NodeTransform(b->node());
      for (Collider* c : s.colliders)
        if (c->state().home == ColliderHome::BodyTrigger)
          c->state().own->setWorldTransform(nodeT * c->state().relative);
    }
    if (s.vehicle) ReadWheels(*b, Time::kFixedStep);
  }
}

void PhysicsWorld::Impl::GatherContacts() {
  // The manifolds' points by collider pair: consecutive points of a manifold between the same
  // two colliders make one run, and only the runs are sorted (a pile-up has thousands of points
  // but a few pairs per manifold).
  runs.clear();
  entries.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    const Collider* last0 = nullptr;
    const Collider* last1 = nullptr;
    for (int k = 0; k < n; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      Collider* c0 = ColliderOf(m->getBody0(), p.m_index0);
      Collider* c1 = ColliderOf(m->getBody1(), p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      if (c0 == last0 && c1 == last1 && runs.back().manifold == m && runs.back().first + runs.back().count == k) {
        ++runs.back().count;
        continue;
      }
      const RigidBody* b0 = c0->state().body;
      if (b0 && b0 == c1->state().body) continue;
      last0 = c0;
      last1 = c1;
      AddRun(*c0, *c1, m, k);
    }
  }
  AddTriggerOverlaps();
  std::sort(runs.begin(), runs.end(), [](const PairRun& x, const PairRun& y) {
    return x.key != y.key ? x.key < y.key : x.order < y.order;
  });

  // Compare with the pairs of the previous step: new pairs begin, missing ones end. A pair
  // whose collider left the world (disabled, node inactive) is kept without an exit, so coming
  // back in the same place sends nothing. Only a new contact needs its points: they are copied
  // now (callbacks may change the world and free Bullet's manifolds before every event is sent).
  nextPairs.clear();
  events.clear();
  auto previous = pairs.begin();
  auto ended = [&](const TouchPair& p) {
    if (InWorld(*p.a) && InWorld(*p.b)) {
      if (p.trigger) events.push_back(Event{0, 0, p, 2});
    } else {
      nextPairs.push_back(p);
    }
  };
  for (std::size_t i = 0; i < runs.size();) {
    std::size_t j = i;
    while (j < runs.size() && runs[j].key == runs[i].key) ++j;
    const TouchPair current{runs[i].key, runs[i].a, runs[i].b, runs[i].a->isTrigger() || runs[i].b->isTrigger()};
    while (previous != pairs.end() && previous->key < current.key) ended(*previous++);
    const bool existed = previous != pairs.end() && previous->key == current.key;
    if (existed) ++previous;
    nextPairs.push_back(current);
    if (!existed) {
      const std::size_t first = entries.size();
      if (!current.trigger)
        for (std::size_t r = i; r < j; ++r) {
          const PairRun& run = runs[r];
          for (int k = run.first; k < run.first + run.count; ++k) {
            const btManifoldPoint& p = run.manifold->getContactPoint(k);
            entries.push_back(PointEntry{run.a, run.b, p.getPositionWorldOnA(), p.getPositionWorldOnB(),
                                         p.m_normalWorldOnB, p.getDistance(), run.swapped});
          }
        }
      events.push_back(Event{first, entries.size(), current, current.trigger ? 1 : 0});
    }
    i = j;
  }
  while (previous != pairs.end()) ended(*previous++);
  pairs.swap(nextPairs);
}

void PhysicsWorld::Impl::AddTriggerOverlaps() {
  for (const TriggerOverlap* t : dispatcher.triggerOverlaps)
    for (const TriggerOverlap::ChildPair& p : t->overlaps) {
      Collider* c0 = ColliderOf(t->object0, p.child0);
      Collider* c1 = ColliderOf(t->object1, p.child1);
      if (!c0 || !c1 || c0 == c1) continue;
      const RigidBody* b0 = c0->state().body;
      if (b0 && b0 == c1->state().body) continue;
      AddRun(*c0, *c1, nullptr, 0);
    }
}

void PhysicsWorld::Impl::AddRun(Collider& c0, Collider& c1, const btPersistentManifold* m, int first) {
  const bool swapped = c0.state().id > c1.state().id;
  Collider& a = swapped ? c1 : c0;
  Collider& b = swapped ? c0 : c1;
  runs.push_back(PairRun{PairKey(a, b), &a, &b, m, first, m ? 1 : 0, static_cast<std::uint32_t>(runs.size()), swapped});
}

void PhysicsWorld::Impl::Notify(Collider& self, Collider& other, const Event& e, bool sideA) {
  Contact& contact = sideA ? contactA : contactB;
  if (e.kind == 0) {
    const RigidBody* selfBody = self.state().body;
    RigidBody* otherBody = other.state().body;
    contact.collider = &other;
    contact.rigidBody = otherBody;
    contact.node = &other.ownerNode();
    const glm::vec3 vs = selfBody ? selfBody->state().preStepVelocity : glm::vec3(0.0f);
    const glm::vec3 vo = otherBody ? otherBody->state().preStepVelocity : glm::vec3(0.0f);
    contact.relativeVelocity = vs - vo;
    contact.points.clear();
    for (std::size_t k = e.first; k < e.last; ++k) {
      const PointEntry& pe = entries[k];
      const Collider* side0 = pe.swapped ? pe.b : pe.a;
      const bool selfIs0 = side0 == &self;
      ContactPoint cp;
      cp.point = ToGlm(selfIs0 ? pe.onSide0 : pe.onSide1);
      cp.normal = ToGlm(selfIs0 ? pe.normalOn1 : -pe.normalOn1);
      cp.separation = pe.distance;
      cp.thisCollider = &self;
      cp.otherCollider = &other;
      contact.points.push_back(cp);
    }
  }
  Node* targets[2] = {&self.node(), &self.ownerNode()};
  const int count = targets[1] == targets[0] ? 1 : 2;
  for (int t = 0; t < count; ++t) {
    Node& node = *targets[t];
    const std::size_t n = node.components().size();
    for (std::size_t k = 0; k < n && k < node.components().size(); ++k) {
      Component* comp = node.components()[k].get();
      if (!comp->IsActiveAndEnabled()) continue;
      if (e.kind == 0) comp->OnContact(contact);
      else if (e.kind == 1) comp->OnTriggerEnter(other);
      else comp->OnTriggerExit(other);
    }
  }
}

void PhysicsWorld::Impl::Dispatch() {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event e = events[i];
    Notify(*e.pair.a, *e.pair.b, e, true);
    Notify(*e.pair.b, *e.pair.a, e, false);
  }
}

void PhysicsWorld::Impl::Step(float dt) {
  Sync();  // also takes each body's velocity before the step
  dynamics.stepSimulation(dt, 0, dt);
  ++steps;
  WriteBack();
  GatherContacts();
  Dispatch();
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
