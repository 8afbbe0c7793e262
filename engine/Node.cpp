/*
 * Implements the scene tree: ownership and activation of nodes, and their placement relative to a
 * parent. Local position, rotation and scale are the stored truth; the world matrix and rotation
 * are caches. Setters change local values and bump a version through the subtree, and the next
 * world getter rebuilds whatever is out of date, parents first. World setters convert into the
 * parent's frame and end in the same local values. Switching subtrees on or off and registering
 * components is left to the World.
 */
#include "engine/Node.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/Log.h"
#include "engine/World.h"

namespace flycar {

namespace {
// Brings an angle into [0, 360): -90 becomes 270 and 725 becomes 5. A tiny negative such as -1e-9
// rounds to exactly 360 when 360 is added, so values within 1e-4 of a full turn snap to 0.
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 360.0f - 1e-4f) d = 0.0f;
  return d;
}
}  // namespace

glm::quat EulerToQuat(const glm::vec3& euler) {
  const glm::vec3 r = glm::radians(euler);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;  // roll first, then pitch, then yaw
}

// Gives angles for the same rotation, not necessarily those it was made from: pitch is read as -90
// to 90 before wrapping, so (100, 0, 0) comes back as (80, 180, 180), and a pitch of -10 as 350.
glm::vec3 QuatToEuler(const glm::quat& q) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[column][row]; for R = Ry·Rx·Rz: R12 = -sin(x), R02/R22 give y, R10/R11 give z.
  const float r12 = m[2][1];
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  const float sx = glm::clamp(-r12, -1.0f, 1.0f);
  float x, y, z;
  if (std::abs(sx) < 0.99999f) {
    x = std::asin(sx);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Within about a quarter degree of straight up or down, yaw and roll turn about the same axis
    // and cannot be told apart. Roll is set to 0 and yaw takes the whole turn.
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Node::Node(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

Node::~Node() = default;

void Node::SetLayer(int layer) {
  if (layer < 0 || layer >= 32) {
    Log::Warning("node '{}': no layer {} (layers are 0 to 31); it stays on layer {}", name_, layer, layer_);
    return;
  }
  layer_ = layer;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const bool parentActive = !parent_ || parent_->activeInHierarchy_;
  // Under an inactive parent, or while the node is being destroyed, only the own flag changes, as
  // the node's state in the hierarchy cannot change.
  if (!parentActive || destroying_) return;
  if (active)
    world_->ActivateSubtree(*this);
  else
    world_->DeactivateSubtree(*this);
}

Node* Node::Child(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// A whole branch is searched before the next sibling, so a match deep under the first child wins
// over a second child of that name.
Node* Node::FindInChildren(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->name_ == name) return c.get();
    if (Node* n = c->FindInChildren(name)) return n;
  }
  return nullptr;
}

Node& Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return *n;
}

// A node does not count as its own descendant, which is why SetParent tests for itself separately.
bool Node::IsDescendantOf(const Node& other) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == &other) return true;
  return false;
}

Node& Node::CreateChild(std::string name) { return world_->CreateNode(std::move(name), this); }

void Node::SetParent(Node* parent, bool keepWorldPlacement) {
  if (parent == parent_) return;
  // A cycle would leave root() and MarkTransformDirty without an end.
  FLYCAR_CHECK(parent != this && (!parent || !parent->IsDescendantOf(*this)),
               "a node cannot become its own descendant");
  // Read before the links change, because these getters go through the current parent.
  const glm::vec3 worldPos = position();
  const glm::quat worldRot = rotation();
  const bool wasActive = activeInHierarchy_;

  std::unique_ptr<Node> self;
  auto& from = parent_ ? parent_->children_ : world_->roots_;
  for (auto it = from.begin(); it != from.end(); ++it) {
    if (it->get() == this) {
      // The owning pointer is taken out before the erase; otherwise erasing the slot would destroy
      // this node.
      self = std::move(*it);
      from.erase(it);
      break;
    }
  }
  FLYCAR_CHECK(self != nullptr, "node missing from its parent's children");
  parent_ = parent;
  (parent ? parent->children_ : world_->roots_).push_back(std::move(self));
  if (!parent) kept_ = false;
  // Must follow the change of parent_, since both setters convert into the new parent's frame.
  // Scale is not adjusted, so a differently scaled parent changes the node's world size.
  if (keepWorldPlacement) {
    SetPosition(worldPos);
    SetRotation(worldRot);
  }
  // Needed when the placement is not kept: the local values are the same, but the new parent gives
  // them another place in the world.
  MarkTransformDirty();

  // Compared only after the node sits in its new place, so the World acts on the finished tree,
  // and only if the effective state really changed.
  const bool nowActive = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  if (wasActive && !nowActive) world_->DeactivateSubtree(*this);
  if (!wasActive && nowActive) world_->ActivateSubtree(*this);
}

// Only counters change here, so several moves in a row cost one matrix rebuild at the next read.
void Node::MarkTransformDirty() {
  ++transformVersion_;
  for (auto& c : children_) c->MarkTransformDirty();
}

// Asking the parent for its matrix rebuilds outdated ancestors first. Scale applies first, then
// rotation, then translation.
void Node::UpdateWorldMatrix() const {
  if (builtVersion_ == transformVersion_) return;
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(glm::mat4(1.0f), localScale_);
  if (parent_) {
    worldMatrix_ = parent_->LocalToWorld() * local;
    // Composed from quaternions rather than extracted from the matrix, which also carries scale.
    worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
  } else {
    worldMatrix_ = local;
    worldRotation_ = localRotation_;
  }
  builtVersion_ = transformVersion_;
}

void Node::SetLocalPosition(const glm::vec3& p) {
  localPosition_ = p;
  MarkTransformDirty();
}
void Node::SetLocalRotation(const glm::quat& q) {
  localRotation_ = glm::normalize(q);
  MarkTransformDirty();
}
void Node::SetLocalScale(const glm::vec3& s) {
  localScale_ = s;
  MarkTransformDirty();
}
glm::vec3 Node::LocalEulerAngles() const { return QuatToEuler(localRotation_); }
void Node::SetLocalEulerAngles(const glm::vec3& euler) { SetLocalRotation(EulerToQuat(euler)); }

// The reference points at the cache, so its contents change at the first read after a move.
const glm::mat4& Node::LocalToWorld() const {
  UpdateWorldMatrix();
  return worldMatrix_;
}

glm::vec3 Node::position() const { return glm::vec3(LocalToWorld()[3]); }

glm::quat Node::rotation() const {
  UpdateWorldMatrix();
  return worldRotation_;
}

// Column lengths are never negative, so a local scale of -2 on a root reads as 2.
glm::vec3 Node::lossyScale() const {
  const glm::mat4& m = LocalToWorld();
  return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

// Under an unrotated parent at x = 10 with scale 2, world x = 14 is stored as local x = 2. The
// parent's matrix must be invertible, so no axis may be scaled to 0.
void Node::SetPosition(const glm::vec3& p) {
  if (parent_)
    SetLocalPosition(glm::vec3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(p, 1.0f)));
  else
    SetLocalPosition(p);
}

void Node::SetRotation(const glm::quat& q) {
  if (parent_)
    SetLocalRotation(glm::inverse(parent_->rotation()) * q);
  else
    SetLocalRotation(q);
}

// Both placements in one change: the subtree is marked moved once, not twice (physics writes
// every body back this way each step).
void Node::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  if (parent_) {
    localPosition_ = glm::vec3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(p, 1.0f));
    localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
  } else {
    localPosition_ = p;
    localRotation_ = glm::normalize(q);
  }
  MarkTransformDirty();
}

glm::vec3 Node::EulerAngles() const { return QuatToEuler(rotation()); }
void Node::SetEulerAngles(const glm::vec3& euler) { SetRotation(EulerToQuat(euler)); }

// Multiplying on the right turns about the node's own axes, on the left about the world's.
void Node::Rotate(const glm::vec3& euler, Space space) {
  const glm::quat q = EulerToQuat(euler);
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * q);
  else
    SetRotation(q * rotation());
}

void Node::Rotate(const glm::vec3& axis, float degrees, Space space) {
  // The axis may have any length except zero, which cannot be normalized.
  const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * q);
  else
    SetRotation(q * rotation());
}

void Node::Translate(const glm::vec3& offset, Space space) {
  // A Self offset is rotated but not scaled: one unit forward is one world unit whatever the
  // node's scale.
  SetPosition(position() + (space == Space::Self ? rotation() * offset : offset));
}

void Node::LookAt(const glm::vec3& target, const glm::vec3& up) {
  const glm::vec3 dir = target - position();
  // A target at the node's own position gives no direction, so the rotation stays as it is.
  if (glm::length(dir) < 1e-6f) return;
  SetRotation(glm::quatLookAtLH(glm::normalize(dir), up));
}

glm::vec3 Node::TransformPoint(const glm::vec3& local) const {
  return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}
glm::vec3 Node::InverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(world, 1.0f));
}
// Rotation only: position and scale play no part, so the length is kept.
glm::vec3 Node::TransformDirection(const glm::vec3& local) const { return rotation() * local; }
glm::vec3 Node::InverseTransformDirection(const glm::vec3& world) const {
  return glm::inverse(rotation()) * world;
}

void Node::Attach(std::unique_ptr<Component> component, Hooks hooks) {
  // Taken before the move empties the pointer. The node is set and the component stored before
  // Register sees it.
  Component& c = *component;
  c.node_ = this;
  components_.push_back(std::move(component));
  world_->Register(c, hooks);
}

}  // namespace flycar
