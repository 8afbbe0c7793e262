// The physics world's colliders: their Bullet shapes, and where each lives (a body's compound, a
// static group of its root node, or an object of its own).
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsBackend.h"
#include "engine/physics/SphereCollider.h"

namespace flycar {

// The old parts go in order of dependence: the shape reads the arrays, and the arrays point into
// the mesh. When a mesh is refused the shape stays null, and AttachCollider then leaves the
// collider without a home.
void PhysicsWorld::Impl::BuildShape(Collider& c) {
  auto& s = c.state();
  s.shape.reset();
  s.meshArrays.reset();
  s.meshKeep.reset();
  const glm::vec3 scale = glm::abs(c.node().lossyScale());
  s.builtScale = scale;
  // NaN, infinite, zero and negative sizes become 1e-4, so a node scaled to nothing still gives
  // Bullet a shape with some size.
  auto positive = [](float v) { return std::isfinite(v) && v > 1e-4f ? v : 1e-4f; };
  switch (c.shape()) {
    case ColliderShape::Box: {
      const glm::vec3 half = static_cast<BoxCollider&>(c).size() * scale * 0.5f;
      s.boxHalf = btVector3(positive(half.x), positive(half.y), positive(half.z));
      s.shape = std::make_unique<btBoxShape>(s.boxHalf);
      break;
    }
    case ColliderShape::Sphere: {
      // A sphere cannot be stretched, so the largest scale counts: radius 0.5 under scale (1, 3,
      // 2) becomes 1.5.
      const float r = static_cast<SphereCollider&>(c).radius() * std::max({scale.x, scale.y, scale.z});
      s.shape = std::make_unique<btSphereShape>(positive(r));
      break;
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<CapsuleCollider&>(c);
      const int axis = std::clamp(cap.direction(), 0, 2);
      const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float r = positive(cap.radius() * across);
      // `height` includes both round ends, while Bullet wants the length of the cylinder between
      // them. Height 2 with radius 0.5 leaves 1; a height below twice the radius gives 0, which is
      // a sphere.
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
      // Bullet does not check the indices itself, so one past the end would make it read outside
      // the vertex array.
      for (std::uint32_t index : mesh->indices)
        if (index >= mesh->vertices.size()) {
          Log::Error("MeshCollider on '{}': index {} is out of range ({} vertices); no shape",
                     c.node().name(), index, mesh->vertices.size());
          return;
        }
      // Bullet reads the index and vertex memory in place, so `meshKeep` holds on to the mesh
      // while the shape needs it, and the two arrays must not move meanwhile.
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
      // setLocalScaling builds the triangle tree anew, so it is skipped when the scale is 1 to
      // within 1e-5.
      if (glm::any(glm::greaterThan(glm::abs(scale - glm::vec3(1.0f)), glm::vec3(1e-5f))))
        shape->setLocalScaling(ToBt(scale));
      s.shape = std::move(shape);
      break;
    }
  }
  s.shape->setUserPointer(&c);
}

// A Bullet object has one layer and one set of flags here, so a root gets a group for each mix in
// use: solids on layers 0 and 3 plus triggers on layer 0 make three. The reference stays valid
// when `groupList` grows, because the list holds pointers to the groups.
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
    // The mask of solid statics leaves out kinematic bodies, while that of static triggers above
    // includes them.
    impl.dynamics.addRigidBody(static_cast<btRigidBody*>(g->object.get()), groups::kStatic,
                               groups::kDynamic | groups::kBodyTrigger);
  }
  g->seen = root.TransformVersion();
  g->scale = root.lossyScale();
  impl.groupList.push_back(std::move(g));
  return *impl.groupList.back();
}

// Does nothing unless the home is None, so moving a collider means DetachCollider first. Under a
// body, a trigger gets an object of its own and other shapes except meshes join the compound. With
// no body, a mesh gets its own static object and the rest join a group of the root. The early
// returns for a refused collider leave the home at None, so the call can be made again.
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
    // A solid collider on the body's own node is not listed: it shares the body's node and moves
    // with it.
    if (c.isTrigger() || &c.node() != &body->node()) bs.followers.push_back(&c);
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
      // While the body is out of the world the object waits, and EnterWorld adds it.
      if (bs.inWorld) {
        dynamics.addCollisionObject(s.own.get(), groups::kBodyTrigger, groups::kAll);
        s.own->forceActivationState(DISABLE_DEACTIVATION);
      }
    } else {
      // The home is set first because AddToCompound calls ApplyFlags, which takes the friction
      // from a collider whose home is Body.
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
  // The group's object has one friction and one bounciness, taken from the collider that starts
  // it; later ones leave them alone.
  if (g.colliders.size() == 1) {
    g.object->setFriction(c.friction());
    g.object->setRestitution(c.bounciness());
  }
  // The world is set not to refresh the bounds of static objects by itself, so without this the
  // broad phase would go on using bounds that lack the new child.
  dynamics.updateSingleAabb(g.object.get());
}

void PhysicsWorld::Impl::DetachCollider(Collider& c) {
  auto& s = c.state();
  switch (s.home) {
    case ColliderHome::None: return;
    case ColliderHome::Body:
      RemoveFromCompound(*s.body, c);
      std::erase(s.body->state().colliders, &c);
      std::erase(s.body->state().followers, &c);
      break;
    case ColliderHome::BodyTrigger:
      // The trigger of a body outside the world has no broad phase handle, and then there is
      // nothing to remove from Bullet.
      if (s.own->getBroadphaseHandle()) dynamics.removeCollisionObject(s.own.get());
      s.own.reset();
      std::erase(s.body->state().colliders, &c);
      std::erase(s.body->state().followers, &c);
      --s.body->state().bodyTriggers;
      break;
    case ColliderHome::Group: {
      StaticGroup* g = s.group;
      RemoveChild(*g->compound, c);
      std::erase(g->colliders, &c);
      ClearTouches(g->object.get());
      if (g->colliders.empty()) {
        // Bullet holds a plain pointer to the object, so it leaves the world before the erase
        // frees it. A later collider of the same root, trigger kind and layer gets a new group
        // from FindGroup.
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
  // With the home back at None, AttachCollider accepts the collider again and builds its shape
  // anew.
  s.home = ColliderHome::None;
  s.body = nullptr;
  s.group = nullptr;
}

// Detaching alone keeps the touch pairs, so a collider that changes homes, as in Adopt, does not
// lose them there. Here they go too, since they hold plain pointers to the collider.
void PhysicsWorld::Impl::ForgetCollider(Collider& c) {
  DetachCollider(c);
  std::erase_if(pairs, [&c](const TouchPair& p) { return p.a == &c || p.b == &c; });
}

}  // namespace flycar
