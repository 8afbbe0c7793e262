/*
 * Stores a joint's settings and hands each change to the physics backend, which holds the joint
 * between bodies. Before the first enable there is no backend, so setters only store; enabling
 * then asks for the joint. Disabling removes it but keeps it listed until destruction.
 */
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

Joint::Joint() : state_(std::make_unique<State>()) {}
Joint::~Joint() = default;

RigidBody* Joint::connectedBody() const { return connectedBody_.get(); }

void Joint::SetConnectedBody(RigidBody* body) {
  connectedBody_ = Ref<RigidBody>(body);
  // Remembers that a body was given, so its later loss is not taken for a joint to the world.
  state_->wantsBody = body != nullptr;
  state_->framed = false;
  if (state_->physics) {
    state_->physics->RemoveJoint(*this);
    state_->physics->EnsureJoint(*this);
  }
}

void Joint::SetAnchor(const glm::vec3& local) {
  anchor_ = local;
  state_->framed = false;
  if (state_->physics) {
    state_->physics->RemoveJoint(*this);
    state_->physics->EnsureJoint(*this);
  }
}

void Joint::SetAngularMotion(int axis, JointMotion m) {
  if (axis < 0 || axis > 2) {
    Log::Error("Joint on '{}': axis {} is not 0 (x), 1 (y) or 2 (z)", node().name(), axis);
    return;
  }
  motion_[axis] = m;
  // Leaves framed alone, so switching an axis keeps the frames already fixed.
  if (state_->physics) state_->physics->ApplyJointLimits(*this);
}

void Joint::OnEnable() {
  auto& impl = PhysicsWorld::Install(world()).impl();
  // Still set after a disable, so enabling again does not list the joint twice.
  if (!state_->physics) {
    state_->physics = &impl;
    impl.joints.push_back(this);
  }
  if (!node().GetComponent<RigidBody>())
    Log::Warning("Joint on '{}' has no RigidBody on its node; it holds nothing", node().name());
  impl.EnsureJoint(*this);
}

void Joint::OnDisable() {
  if (state_->physics) state_->physics->RemoveJoint(*this);
}

void Joint::OnDestroy() {
  if (!state_->physics) return;
  state_->physics->RemoveJoint(*this);
  // The list holds raw pointers, so this one must go before the joint does.
  std::erase(state_->physics->joints, this);
}

void Joint::DumpState(nlohmann::json& out) const {
  auto name = [](JointMotion m) { return m == JointMotion::Locked ? "locked" : "free"; };
  out["angularMotion"] = {name(motion_[0]), name(motion_[1]), name(motion_[2])};
  out["formed"] = state_->constraint != nullptr;
}

}  // namespace flycar
