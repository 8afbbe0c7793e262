#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class RigidBody;

// Whether a joint lets its body turn about one axis.
enum class JointMotion { Locked, Free };

// A configurable joint between the RigidBody on this node and a connected body (or the world,
// when none is set). Positions are always held; the turning about each of the node's local axes
// is locked or free, switchable at run time. Axes and anchor are in this node's frame, fixed
// when the joint first forms.
class Joint final : public Component {
 public:
  FLYCAR_COMPONENT(Joint)
  Joint();
  ~Joint() override;

  // The other body (nullptr: the joint holds this body to the world).
  RigidBody* connectedBody() const;
  void SetConnectedBody(RigidBody* body);
  // The pivot point in this node's local frame (default the origin).
  const glm::vec3& anchor() const { return anchor_; }
  void SetAnchor(const glm::vec3& local);

  // Turning about the local x, y and z axes (default all locked).
  JointMotion angularXMotion() const { return motion_[0]; }
  JointMotion angularYMotion() const { return motion_[1]; }
  JointMotion angularZMotion() const { return motion_[2]; }
  void SetAngularXMotion(JointMotion m) { SetAngularMotion(0, m); }
  void SetAngularYMotion(JointMotion m) { SetAngularMotion(1, m); }
  void SetAngularZMotion(JointMotion m) { SetAngularMotion(2, m); }
  void SetAngularMotion(int axis, JointMotion m);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void DumpState(nlohmann::json& out) const override;

  struct State;  // private to the physics backend
  State& state() const { return *state_; }

 private:
  Ref<RigidBody> connectedBody_;
  glm::vec3 anchor_{0.0f};
  JointMotion motion_[3] = {JointMotion::Locked, JointMotion::Locked, JointMotion::Locked};
  std::unique_ptr<State> state_;
};

}  // namespace flycar
