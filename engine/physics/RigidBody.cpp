/*
 * Keeps a rigid body's settings and motion in one State object and passes changes on to its Bullet
 * body. Mass, gravity, damping and constraint setters record the value first, then have the
 * backend apply it if a body exists. Velocities have two homes: the Bullet body while inWorld is
 * set, the State fields otherwise, so getters and setters must choose by that flag. OnEnable
 * enters the physics world, and OnDisable and OnDestroy leave it through the stored physics
 * pointer.
 */
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

namespace {
// Rounds in double to four decimals, so 0.123456 is written as 0.1235.
nlohmann::json Json(const glm::vec3& v) {
  auto r = [](float f) { return std::round(static_cast<double>(f) * 1e4) / 1e4; };
  return nlohmann::json::array({r(v.x), r(v.y), r(v.z)});
}
// Relies on the X, Y and Z flags of a group being consecutive bits: with firstBit RotationX (8), a
// constraint value of 16 matches 8 << 1 and zeroes y.
glm::vec3 Masked(glm::vec3 v, std::uint32_t constraints, std::uint32_t firstBit) {
  for (int i = 0; i < 3; ++i)
    if (constraints & (firstBit << i)) v[i] = 0.0f;
  return v;
}
}  // namespace

RigidBody::RigidBody() : state_(std::make_unique<State>()) {}
RigidBody::~RigidBody() = default;

float RigidBody::mass() const { return state_->mass; }

void RigidBody::SetMass(float kg) {
  // Written as a negated comparison so that NaN fails it too. Mass must stay above zero because
  // AddForce divides by it.
  if (!(kg > 0.0f) || !std::isfinite(kg)) {
    Log::Warning("RigidBody on '{}': mass {} is not a positive number; using 0.001 kg", node().name(), kg);
    kg = 0.001f;
  }
  state_->mass = kg;
  // A body can exist outside the world; its mass properties are still updated, but only a body in
  // the world is woken.
  if (state_->body) {
    state_->physics->ApplyMassProps(*this);
    if (state_->inWorld) state_->body->activate(true);
  }
}

glm::vec3 RigidBody::velocity() const {
  if (state_->kinematic) return glm::vec3(0.0f);
  return state_->inWorld ? ToGlm(state_->body->getLinearVelocity()) : state_->velocity;
}

void RigidBody::SetVelocity(const glm::vec3& v) {
  auto& s = *state_;
  if (s.kinematic) return;
  // Masking before either branch means a frozen axis never receives velocity here, whether the
  // value goes to Bullet or is kept in State.
  const glm::vec3 masked = Masked(v, s.constraints, Freeze::PositionX);
  if (s.inWorld) {
    s.body->setLinearVelocity(ToBt(masked));
    // Setting a velocity does not wake a sleeping Bullet body, which would then stay where it is.
    s.body->activate(true);
  } else {
    s.velocity = masked;
  }
}

glm::vec3 RigidBody::angularVelocity() const {
  if (state_->kinematic) return glm::vec3(0.0f);
  return state_->inWorld ? ToGlm(state_->body->getAngularVelocity()) : state_->angularVelocity;
}

void RigidBody::SetAngularVelocity(const glm::vec3& w) {
  auto& s = *state_;
  if (s.kinematic) return;
  const glm::vec3 masked = Masked(w, s.constraints, Freeze::RotationX);
  if (s.inWorld) {
    s.body->setAngularVelocity(ToBt(masked));
    s.body->activate(true);
  } else {
    s.angularVelocity = masked;
  }
}

// Clears the stored and the live velocities, and unlike the setters leaves a sleeping body asleep.
void RigidBody::ResetVelocity() {
  auto& s = *state_;
  s.velocity = s.angularVelocity = glm::vec3(0.0f);
  if (s.inWorld) {
    s.body->setLinearVelocity(btVector3(0, 0, 0));
    s.body->setAngularVelocity(btVector3(0, 0, 0));
  }
}

glm::vec3 RigidBody::GetPointVelocity(const glm::vec3& worldPoint) const {
  // Adds the spin's share, w x r, with r measured from the centre of mass: spin (0, 2, 0) and r
  // (1, 0, 0) add (0, 0, -2) m/s.
  return velocity() + glm::cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

bool RigidBody::useGravity() const { return state_->useGravity; }

void RigidBody::SetUseGravity(bool on) {
  auto& s = *state_;
  if (s.useGravity == on) return;
  s.useGravity = on;
  if (s.body) {
    s.physics->ApplyFlags(*this);
    if (s.inWorld) s.body->activate(true);
  }
}

bool RigidBody::isKinematic() const { return state_->kinematic; }

void RigidBody::SetKinematic(bool on) {
  auto& s = *state_;
  if (s.kinematic == on) return;
  s.kinematic = on;
  // A kinematic body keeps no velocity of its own, before or after the switch.
  s.velocity = s.angularVelocity = glm::vec3(0.0f);
  if (!s.body) return;
  // Cleared on both sides of Readd, so that no old motion goes into it and no velocity is left on
  // the body after it.
  s.body->setLinearVelocity(btVector3(0, 0, 0));
  s.body->setAngularVelocity(btVector3(0, 0, 0));
  s.physics->Readd(*this);
  s.body->setLinearVelocity(btVector3(0, 0, 0));
  s.body->setAngularVelocity(btVector3(0, 0, 0));
  if (s.inWorld) s.body->activate(true);
}

std::uint32_t RigidBody::constraints() const { return state_->constraints; }

void RigidBody::SetConstraints(std::uint32_t freezeFlags) {
  auto& s = *state_;
  // Bits outside the six freeze flags are dropped, so constraints() returns known flags only.
  s.constraints = freezeFlags & Freeze::All;
  s.velocity = Masked(s.velocity, s.constraints, Freeze::PositionX);
  s.angularVelocity = Masked(s.angularVelocity, s.constraints, Freeze::RotationX);
  if (!s.body) return;
  s.physics->ApplyFlags(*this);
  if (!s.inWorld) return;
  // In the world the live velocity is the one that counts, so masking the State fields above is
  // not enough.
  s.body->setLinearVelocity(ToBt(Masked(ToGlm(s.body->getLinearVelocity()), s.constraints, Freeze::PositionX)));
  s.body->setAngularVelocity(
      ToBt(Masked(ToGlm(s.body->getAngularVelocity()), s.constraints, Freeze::RotationX)));
  s.body->activate(true);
}

glm::vec3 RigidBody::centerOfMass() const { return state_->com; }

void RigidBody::SetCenterOfMass(const glm::vec3& local) {
  // A non-finite component rejects the whole vector and the old centre stays.
  if (!std::isfinite(local.x) || !std::isfinite(local.y) || !std::isfinite(local.z)) return;
  // Once a backend is set, it makes the change itself; before that the value simply waits in
  // State.
  if (state_->physics) state_->physics->ChangeCenterOfMass(*this, local);
  else state_->com = local;
}

// The offset is rotated but not scaled, so the node's scale does not move the centre of mass.
glm::vec3 RigidBody::worldCenterOfMass() const { return node().position() + node().rotation() * state_->com; }

float RigidBody::drag() const { return state_->drag; }

void RigidBody::SetDrag(float perSecond) {
  state_->drag = std::max(perSecond, 0.0f);
  if (state_->body) state_->physics->ApplyFlags(*this);
}

float RigidBody::angularDrag() const { return state_->angularDrag; }

void RigidBody::SetAngularDrag(float perSecond) {
  state_->angularDrag = std::max(perSecond, 0.0f);
  if (state_->body) state_->physics->ApplyFlags(*this);
}

void RigidBody::AddForce(const glm::vec3& force, ForceMode mode) {
  auto& s = *state_;
  if (s.kinematic) return;
  if (!s.inWorld) {  // only instant changes matter to a body out of the world
    // An impulse is divided by mass: 10 N·s on 2 kg adds 5 m/s. Going through SetVelocity keeps
    // frozen axes at zero. Force and Acceleration need a step's duration to have an effect, so
    // they are dropped.
    if (mode == ForceMode::Impulse) SetVelocity(s.velocity + force / s.mass);
    else if (mode == ForceMode::VelocityChange) SetVelocity(s.velocity + force);
    return;
  }
  btRigidBody& b = *s.body;
  switch (mode) {
    case ForceMode::Force: b.applyCentralForce(ToBt(force)); break;
    // Bullet divides forces and impulses by mass, so multiplying by it first cancels out and
    // leaves the requested acceleration or velocity change.
    case ForceMode::Acceleration: b.applyCentralForce(ToBt(force * s.mass)); break;
    case ForceMode::Impulse: b.applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: b.applyCentralImpulse(ToBt(force * s.mass)); break;
  }
  b.activate(true);
}

void RigidBody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
  auto& s = *state_;
  if (s.kinematic) return;
  if (!s.inWorld) {
    // Outside the world only the linear part is kept; the point's turning effect is ignored.
    AddForce(force, mode);
    return;
  }
  btRigidBody& b = *s.body;
  // Bullet expects the lever arm from the centre of mass in world axes, not the world point
  // itself.
  const btVector3 rel = ToBt(worldPoint) - b.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b.applyForce(ToBt(force), rel); break;
    case ForceMode::Acceleration: b.applyForce(ToBt(force * s.mass), rel); break;
    case ForceMode::Impulse: b.applyImpulse(ToBt(force), rel); break;
    case ForceMode::VelocityChange: b.applyImpulse(ToBt(force * s.mass), rel); break;
  }
  b.activate(true);
}

void RigidBody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  auto& s = *state_;
  // Unlike AddForce, this drops even instant changes while the body is out of the world.
  if (s.kinematic || !s.inWorld) return;
  btRigidBody& b = *s.body;
  const btMatrix3x3 invInertia = b.getInvInertiaTensorWorld();
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: b.applyTorque(t); break;
    case ForceMode::Impulse: b.applyTorqueImpulse(t); break;
    case ForceMode::Acceleration:
    case ForceMode::VelocityChange: {
      // Bullet multiplies torque by the inverse inertia, so the wanted change is first multiplied
      // by the inertia: with an inverse of 0.5 on an axis, a change of 3 is passed as 6. A zero
      // determinant means the matrix cannot be inverted, and no torque is applied.
      const btVector3 inertiaTimes = invInertia.determinant() != 0.0f ? invInertia.inverse() * t : btVector3(0, 0, 0);
      if (mode == ForceMode::Acceleration) b.applyTorque(inertiaTimes);
      else b.applyTorqueImpulse(inertiaTimes);
      break;
    }
  }
  b.activate(true);
}

bool RigidBody::sleepingAllowed() const { return state_->sleepingAllowed; }

void RigidBody::SetSleepingAllowed(bool allowed) {
  state_->sleepingAllowed = allowed;
  if (state_->body) state_->physics->ApplyFlags(*this);
}

bool RigidBody::IsSleeping() const {
  // A body that is merely due for deactivation still counts as awake, and one outside the world is
  // never asleep.
  return state_->inWorld && state_->body->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::WakeUp() {
  if (state_->inWorld) state_->body->activate(true);
}

void RigidBody::OnEnable() { PhysicsWorld::Install(world()).impl().EnterWorld(*this); }

void RigidBody::OnDisable() {
  if (state_->physics) state_->physics->LeaveWorld(*this);
}

void RigidBody::OnDestroy() {
  if (state_->physics) state_->physics->DestroyBody(*this);
}

void RigidBody::DumpState(nlohmann::json& out) const {
  // Read through the getters, so the dump shows live values in the world and zeros for a kinematic
  // body.
  out["velocity"] = Json(velocity());
  out["angularVelocity"] = Json(angularVelocity());
  out["mass"] = state_->mass;
  out["kinematic"] = state_->kinematic;
  out["useGravity"] = state_->useGravity;
  out["constraints"] = state_->constraints;
}

}  // namespace flycar
