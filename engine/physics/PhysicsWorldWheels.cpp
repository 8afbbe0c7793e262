// The physics world's wheels (one Bullet raycast vehicle per body with wheels) and joints.
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

// ---- wheels --------------------------------------------------------------------------------

void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
  // Bullet's vehicle casts one ray per wheel in index order, and next says whose ray this is, so
  // the collider found goes to the right wheel's hit. On a miss, result is left as it was and null
  // is returned.
  SolidRay ray(from, to, self_);
  world_.rayTest(from, to, ray);
  ray.Finish();
  void* object = nullptr;
  Collider* ground = nullptr;
  if (ray.hasHit()) {
    result.m_hitPointInWorld = ray.m_hitPointWorld;
    result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
    result.m_distFraction = ray.m_closestHitFraction;
    ground = ColliderOfHit(ray.m_collisionObject, ray.child);
    object = const_cast<btCollisionObject*>(ray.m_collisionObject);
  }
  // Bullet counts the wheel in contact exactly when the ray returns an object.
  if (next < wheels_.size()) {
    WheelHit& hit = wheels_[next]->state().hit;
    if (hit.collider.get() != ground) hit.collider = Ref<Collider>(ground);
  }
  // Counted on a miss too, or the following wheels would get each other's colliders.
  ++next;
  return object;
}

void PhysicsWorld::Impl::AttachWheel(Wheel& w) {
  auto& ws = w.state();
  // Attaching twice does nothing. A wheel that found no body keeps a null body, so it can be tried
  // again.
  if (ws.body) return;
  RigidBody* b = NearestBody(w.node());
  if (!b) {
    Log::Warning("Wheel on '{}' has no RigidBody above it; it does nothing", w.node().name());
    return;
  }
  ws.body = b;
  ws.index = -1;
  b->state().wheels.push_back(&w);
  // The wheel is in no vehicle yet: its index stays -1 until SyncBody sees this flag and calls
  // RebuildVehicle.
  b->state().vehicleDirty = true;
}

void PhysicsWorld::Impl::DetachWheel(Wheel& w) {
  auto& ws = w.state();
  if (!ws.body) return;
  auto& bs = ws.body->state();
  std::erase(bs.wheels, &w);
  // Dropped at once because vehicleWheels still points at this wheel. Detaching one of four resets
  // the index of all four, and the next sync of a body in the world rebuilds with three. A wheel
  // with index -1 isn't in the vehicle, which can then stay until that sync.
  if (bs.vehicle && ws.index >= 0) RemoveVehicle(*ws.body);
  bs.vehicleDirty = true;
  ws.body = nullptr;
  ws.index = -1;
  ws.grounded = false;
  ws.hit = WheelHit{};
}

void PhysicsWorld::Impl::RemoveVehicle(RigidBody& b) {
  auto& s = b.state();
  // The vehicle goes first because it holds a pointer to the raycaster.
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
  // Cleared after RemoveVehicle, which sets it; in the other order SyncBody would rebuild the
  // vehicle at each step.
  s.vehicleDirty = false;
  if (!s.inWorld || s.wheels.empty()) return;
  s.raycaster = std::make_unique<WheelRaycaster>(dynamics, s.body.get(), s.vehicleWheels);
  btRaycastVehicle::btVehicleTuning tuning;
  s.vehicle = std::make_unique<CarVehicle>(tuning, s.body.get(), s.raycaster.get());
  s.vehicle->setCoordinateSystem(0, 1, 2);
  const glm::quat inv = glm::inverse(b.node().rotation());
  for (Wheel* w : s.wheels) {
    // The Bullet body's origin is the centre of mass, not the node: a wheel 1.2 ahead of the node,
    // with com 0.2 ahead, is mounted at 1.0.
    const glm::vec3 local = inv * (w->node().position() - b.node().position()) - s.com;
    s.vehicle->addWheel(ToBt(local), btVector3(0, -1, 0), btVector3(-1, 0, 0), w->suspensionDistance(),
                        w->radius(), tuning, w->steerAngle != 0.0f);
    w->state().index = static_cast<int>(s.vehicleWheels.size());
    // The baseline for SyncWheelMounts, which compares how far both versions advanced. Wheel 12 to
    // 15 with body 7 to 10 means the wheel rode along; wheel 12 to 16 means it also moved on the
    // body, and its mount is updated.
    w->state().seen = w->node().TransformVersion();
    w->state().ownerSeen = b.node().TransformVersion();
    // Filled in the same order as addWheel, so index i means the same wheel here and in Bullet.
    s.vehicleWheels.push_back(w);
  }
  ApplyFlags(b);
  PushWheels(b);
  vehiclesDirty = true;
}

void PhysicsWorld::Impl::PushWheels(RigidBody& b) {
  auto& s = b.state();
  // Twenty times the body's weight: a mass of 1000 gives 196,200.
  const float maxForce = std::max(s.mass, 1.0f) * 9.81f * 20.0f;
  for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
    const Wheel& w = *s.vehicleWheels[static_cast<std::size_t>(i)];
    btWheelInfo& info = s.vehicle->getWheelInfo(i);
    // The floor keeps the divisions by r below finite when the radius is zero.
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
    // A NaN or infinite torque counts as zero, and so does a negative brake; a negative motor
    // torque is kept and drives backwards.
    const float brake = std::isfinite(w.brakeTorque) ? std::max(w.brakeTorque, 0.0f) : 0.0f;
    const float motor = std::isfinite(w.motorTorque) ? w.motorTorque : 0.0f;
    // Bullet's brake is the most impulse a step may spend stopping the wheel.
    info.m_brake = brake > 0.0f ? brake / r * Time::kFixedStep : 0.0f;
    // Braking cuts the engine force, because Bullet's vehicle passes over the brake while that
    // force isn't zero.
    info.m_engineForce = brake > 0.0f ? 0.0f : motor / r;
    const float steer = std::isfinite(w.steerAngle) ? w.steerAngle : 0.0f;
    s.vehicle->setSteeringValue(glm::radians(steer), i);
  }
}

// Right after the vehicle's update, while Bullet's wheel data is at hand: where each wheel
// touches, and its heading on the ground for the roll after the solver (which then needs only
// the wheel and the body, not Bullet's wheels again).
void PhysicsWorld::Impl::TakeWheelHits(RigidBody& b) {
  auto& s = b.state();
  for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
    Wheel& w = *s.vehicleWheels[static_cast<std::size_t>(i)];
    auto& ws = w.state();
    const btWheelInfo& info = s.vehicle->getWheelInfo(i);
    const auto& ray = info.m_raycastInfo;
    ws.grounded = ray.m_isInContact;
    ws.hit.point = ToGlm(ray.m_contactPointWS);
    ws.hit.normal = ws.grounded ? ToGlm(ray.m_contactNormalWS) : glm::vec3(0, 1, 0);
    ws.hit.suspensionLength = ray.m_suspensionLength;
    ws.hardPoint = ToGlm(ray.m_hardPointWS);
    ws.down = ToGlm(ray.m_wheelDirectionWS);
    if (ws.grounded) {
      // Axis 0 is the axle, and its cross product with the ground normal lies along the ground: +X
      // with +Y gives +Z. The result is shorter than 1 when the axle leans towards the normal, so
      // RollWheels divides by its length.
      const btVector3 axle = info.m_worldTransform.getBasis().getColumn(0);
      ws.forward = ToGlm(axle.cross(ray.m_contactNormalWS));
    }
  }
}

// After the solver: each wheel's rolling speed (the contact's velocity along its heading on the
// ground) and its roll.
void PhysicsWorld::Impl::RollWheels(RigidBody& b, float dt) {
  auto& s = b.state();
  const btTransform& chassis = s.body->getWorldTransform();
  for (Wheel* w : s.vehicleWheels) {
    auto& ws = w->state();
    if (ws.grounded) {
      const btVector3 vel = s.body->getVelocityInLocalPoint(ToBt(ws.hardPoint) - chassis.getOrigin());
      const btVector3 fwd = ToBt(ws.forward);
      const btScalar len = fwd.length();
      const float along = len > 1e-6f ? fwd.dot(vel) / len : 0.0f;
      // Speed over circumference, per minute: 10 m/s at radius 0.5 is 3.18 turns a second, or 191
      // rpm.
      ws.rpm = along / (glm::two_pi<float>() * std::max(w->radius(), 0.01f)) * 60.0f;
    } else {
      ws.rpm *= 0.99f;  // a wheel in the air slowly stops
    }
    ws.rotation += ws.rpm / 60.0f * glm::two_pi<float>() * dt;
    // fmod keeps the sign: 6.5 becomes about 0.22 and -6.5 about -0.22. A small angle keeps its
    // precision in a float.
    if (std::abs(ws.rotation) >= glm::two_pi<float>()) ws.rotation = std::fmod(ws.rotation, glm::two_pi<float>());
  }
}

// ---- joints --------------------------------------------------------------------------------

void PhysicsWorld::Impl::RemoveJoint(Joint& j) {
  auto& s = j.state();
  if (!s.constraint) return;
  // Taken out of the world before the reset frees it. The frames stay in the state, so EnsureJoint
  // can remake the joint in its old pose.
  dynamics.removeConstraint(s.constraint.get());
  if (s.a) s.a->activate(true);
  if (s.b) s.b->activate(true);
  s.constraint.reset();
  s.a = s.b = nullptr;
}

void PhysicsWorld::Impl::RemoveJointsOf(RigidBody& b) {
  for (Joint* j : joints) {
    auto& s = j->state();
    // Needs b's Bullet body to exist still: s.b is null for a joint to the world, and a null body
    // would match it.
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
  // The body must sit on the joint's own node; one found on an ancestor doesn't count.
  if (a && &a->node() != &j.node()) a = nullptr;
  RigidBody* other = j.connectedBody();
  if (other && other->state().dying) other = nullptr;
  // Without a usable connected body, wantsBody tells a joint meant for the world, which is ready,
  // from one whose partner is gone, which must not be pinned to the world instead.
  const bool otherReady = other ? other->state().inWorld : !s.wantsBody;
  const bool want = j.IsActiveAndEnabled() && a && a->state().inWorld && otherReady && a != other;
  btRigidBody* ba = want ? a->state().body.get() : nullptr;
  btRigidBody* bb = want && other ? other->state().body.get() : nullptr;
  if (s.constraint && (!want || s.a != ba || s.b != bb)) RemoveJoint(j);
  if (!want || s.constraint) return;
  // The frames are formed once per partner and then kept, so a joint that is disabled and enabled
  // again pulls the bodies back to their first relative pose.
  if (!s.framed || s.formedB != other) {
    s.frameA = btTransform(btQuaternion::getIdentity(), ToBt(j.anchor() - a->state().com));
    const btTransform world = ba->getWorldTransform() * s.frameA;
    // The same world pose seen from the other side, so the joint starts without any error to
    // correct.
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
  // Set before ApplyJointLimits, which wakes the bodies through these pointers.
  s.a = ba;
  s.b = bb;
  ApplyJointLimits(j);
  // The true turns off collisions between the two linked bodies.
  dynamics.addConstraint(s.constraint.get(), true);
}

}  // namespace flycar
