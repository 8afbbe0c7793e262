// The physics world's rigid bodies: entering and leaving the Bullet world, their compounds,
// mass, flags and centre of mass.
#include <bit>

#include "engine/Node.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

namespace {
// The floats are compared by their bits, so 0.0 and -0.0 count as different, while a NaN matches
// an identical NaN. With == two boxes could share a shape although their numbers differ.
bool SameBits(const btVector3& a, const btVector3& b) {
  return std::bit_cast<std::uint32_t>(a.x()) == std::bit_cast<std::uint32_t>(b.x()) &&
         std::bit_cast<std::uint32_t>(a.y()) == std::bit_cast<std::uint32_t>(b.y()) &&
         std::bit_cast<std::uint32_t>(a.z()) == std::bit_cast<std::uint32_t>(b.z());
}
}  // namespace

// The compound keeps a pointer to `box`, a member of the same object, so a SharedChassis must stay
// at one address; ChooseShape makes it on the heap and shares pointers to it.
SharedChassis::SharedChassis(const btVector3& h, const btTransform& c, int revision)
    : half(h), child(c), box(h) {
  compound.addChildShape(child, &box);
  // Adding the child has already raised Bullet's own revision count, so the given number is set
  // last. Bullet compares revisions to notice that a compound has changed.
  compound.SetRevision(revision);
}

bool SharedChassis::Matches(const btVector3& h, const btTransform& c) const {
  const btMatrix3x3& b = child.getBasis();
  return SameBits(half, h) && SameBits(child.getOrigin(), c.getOrigin()) && SameBits(b[0], c.getBasis()[0]) &&
         SameBits(b[1], c.getBasis()[1]) && SameBits(b[2], c.getBasis()[2]);
}

// A body whose compound is one box uses the shared shape of its size and placement: the same
// numbers give Bullet the same results. A change that leaves the box as it was (a collider
// moved by code back to its place) gives the body its own compound instead, so that Bullet sees
// a changed shape exactly when it did before. Any other shape stays the body's own compound.
void PhysicsWorld::Impl::ChooseShape(RigidBody& b) {
  auto& s = b.state();
  std::shared_ptr<SharedChassis> next;
  if (s.compound->getNumChildShapes() == 1) {
    const auto* c = static_cast<const Collider*>(s.compound->getChildShape(0)->getUserPointer());
    const btTransform& child = s.compound->getChildTransform(0);
    const btVector3& half = c->state().boxHalf;
    // For a lone box whose numbers stay the same, the first call finds no chassis and takes a
    // shared one. A second call finds that it matches and leaves `next` null, so the body goes to
    // its own compound; a third would share again.
    if (c->shape() == ColliderShape::Box && !(s.chassis && s.chassis->Matches(half, child))) {
      // Dropping the expired entries first means that lock() in the loop below gives a live shape,
      // which is why its result is used without a test.
      std::erase_if(chassisShapes, [](const std::weak_ptr<SharedChassis>& w) { return w.expired(); });
      for (const auto& w : chassisShapes)
        if (auto shared = w.lock(); shared->Matches(half, child)) next = std::move(shared);
      if (!next) {
        next = std::make_shared<SharedChassis>(half, child, --chassisRevisions);
        chassisShapes.push_back(next);
      }
    }
  }
  s.chassis = std::move(next);
  // `compound` is kept up to date even while the body collides with a shared shape: ColliderOfHit
  // finds the colliders in it and ApplyMassProps takes the inertia from it.
  s.body->setCollisionShape(s.chassis ? static_cast<btCollisionShape*>(&s.chassis->compound) : s.compound.get());
}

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
  // `bodies` is sorted by depth, then by id, so a parent's body comes before those beneath it.
  // With (depth, id) of (0, 1), (0, 4) and (1, 2) in the list, a new (0, 7) goes in before (1, 2).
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
    // With no children the inertia is still zero, which Bullet would take for a body that cannot
    // be turned. At 1200 kg this gives 200 on each axis.
    if (inertia.isZero()) inertia.setValue(s.mass / 6.0f, s.mass / 6.0f, s.mass / 6.0f);  // a 1 m cube
    s.body->setMassProps(s.mass, inertia);
  }
  s.body->updateInertiaTensor();
}

void PhysicsWorld::Impl::ApplyFlags(RigidBody& b) {
  auto& s = b.state();
  btRigidBody& body = *s.body;
  // setMassProps marks a body of mass 0 as static, so that bit is cleared here. For a kinematic
  // body this must therefore run after ApplyMassProps.
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                           btCollisionObject::CF_KINEMATIC_OBJECT);
  if (s.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
  // The bits for Y and Z must directly follow the one for X. With just the Y bit set the factor is
  // (1, 0, 1), which stops movement on Y.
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
  // A Bullet body has one friction and one bounciness, so the first solid collider in the list
  // gives both; triggers are passed over.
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
  // Bullet places a body by its centre of mass, not by its node. An unrotated node at (0, 2, 0)
  // with com (0, -0.5, 0) puts the Bullet body at (0, 1.5, 0).
  const btTransform t = NodeTransform(b.node()) * btTransform(btQuaternion::getIdentity(), ToBt(s.com));
  s.body->setWorldTransform(t);
  s.body->setInterpolationWorldTransform(t);
  // For a kinematic body this call copies the current world transform into the interpolation
  // transform, so the world transform has to be set before it; otherwise the old place would stay
  // there and the jump would look like speed.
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
  ChooseShape(b);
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
  ChooseShape(b);
  ClearTouches(s.body.get());
  ApplyMassProps(b);
  if (s.inWorld) {
    dynamics.updateSingleAabb(s.body.get());
    s.body->activate(true);
  }
}

// Takes over active colliders and wheels whose nearest body is this one, such as colliders that
// were static until now. Parts under a nested body are left to that body, and parts already
// attached here are skipped.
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
  // This runs while inWorld is still false, so AttachCollider makes trigger objects without adding
  // them to Bullet. The loop further down adds them, along with triggers kept from an earlier
  // stay.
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

// The velocities are read before the body goes, and EnterWorld gives them back. The Bullet body,
// its compound and its colliders stay attached, ready for the next entry.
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
  // From here on NearestBody passes over this body, which is what sends the parts attached again
  // below to the next body up, or makes colliders static.
  s.dying = true;
  LeaveWorld(b);
  // A copy is needed because DetachCollider erases from the body's own list.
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
  // The vehicle list may still hold this body; the dirty mark makes BeforeSolver rebuild that list
  // before reading it.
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
  // Bullet sorts a body as static or moving when it is added, going by the flag that the mass
  // sets, so the mass is changed between the removal and the adding.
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
  ChooseShape(b);
  const btVector3 v = s.body->getLinearVelocity(), w = s.body->getAngularVelocity();
  PlaceBody(b);
  s.body->setLinearVelocity(v);
  s.body->setAngularVelocity(w);
  ApplyMassProps(b);
  if (s.vehicle)
    for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
      // `vehicleWheels` has the same order as Bullet's wheels, so one index serves both. On an
      // unrotated body, a wheel at (1, 0, 2) from the node with com (0, -0.5, 0) gets the mount
      // (1, 0.5, 2).
      Wheel* wheel = s.vehicleWheels[static_cast<std::size_t>(i)];
      const glm::quat inv = glm::inverse(b.node().rotation());
      s.vehicle->getWheelInfo(i).m_chassisConnectionPointCS =
          ToBt(inv * (wheel->node().position() - b.node().position()) - com);
    }
}

}  // namespace flycar
