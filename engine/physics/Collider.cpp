/*
 * Keeps a collider's settings and its place in the physics world in step. Enabling attaches it,
 * disabling detaches it and destroying makes the physics world forget it. While it is attached, a
 * changed setting takes it out and puts it back, so the setters store the new value first and then
 * call ShapeChanged.
 */
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsBackend.h"
#include "engine/physics/SphereCollider.h"

namespace flycar {

Collider::Collider(ColliderShape shape) : shape_(shape), state_(std::make_unique<State>()) {}
Collider::~Collider() = default;

void Collider::SetTrigger(bool on) {
  // Setting the same value again skips the detach and attach.
  if (isTrigger_ == on) return;
  isTrigger_ = on;
  ShapeChanged();
}

void Collider::SetCenter(const glm::vec3& local) {
  center_ = local;
  ShapeChanged();
}

void Collider::SetFriction(float f) {
  friction_ = std::max(f, 0.0f);
  ShapeChanged();
}

void Collider::SetBounciness(float b) {
  bounciness_ = std::clamp(b, 0.0f, 1.0f);
  ShapeChanged();
}

RigidBody* Collider::attachedRigidBody() const { return state_->body; }

// The attached body's node if there is one, otherwise the collider's own.
Node& Collider::ownerNode() const { return state_->body ? state_->body->node() : node(); }

void Collider::ShapeChanged() {
  auto& s = *state_;
  // Before the first enable, or with no home, there is nothing to rebuild; the stored value waits
  // for the next attach.
  if (!s.physics || s.home == ColliderHome::None) return;
  s.physics->DetachCollider(*this);
  s.physics->AttachCollider(*this);
}

void Collider::OnEnable() {
  auto& impl = PhysicsWorld::Install(world()).impl();
  // Done on the first enable only, so the id survives later disabling and enabling.
  if (!state_->physics) {
    state_->physics = &impl;
    state_->id = impl.nextId++;
  }
  impl.AttachCollider(*this);
}

void Collider::OnDisable() {
  if (state_->physics) state_->physics->DetachCollider(*this);
}

void Collider::OnDestroy() {
  // A collider that was never enabled has no physics world to leave.
  if (state_->physics) state_->physics->ForgetCollider(*this);
}

void Collider::DumpState(nlohmann::json& out) const {
  out["trigger"] = isTrigger_;
  out["inWorld"] = state_->physics && state_->physics->InWorld(*this);
}

void BoxCollider::SetSize(const glm::vec3& size) {
  size_ = size;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Log::Warning("CapsuleCollider on '{}': direction {} is not 0, 1 or 2; using 1 (y)", node().name(), axis);
    axis = 1;
  }
  direction_ = axis;
  ShapeChanged();
}

void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> mesh) {
  mesh_ = std::move(mesh);
  ShapeChanged();
}

}  // namespace flycar
