#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/Object.h"

namespace flycar {

class World;

// Which frame a rotation or translation is expressed in.
enum class Space { Self, World };

// A scene object: name, tag, active flag, hierarchy, placement and components. The world owns
// root nodes; a node owns its children and its components. Coordinates: x right, y up, z forward.
class alignas(64) Node : public Object {
 public:
  ~Node() override;

  World& world() const { return *world_; }

  // Name and tag.
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  // Collision layer, 0 to 31 (default 0): which other layers its colliders meet is set on the
  // physics world. Taken when a collider or body enters the physics world, so set it first.
  int layer() const { return layer_; }
  void SetLayer(int layer);

  // The node's own active flag, and whether it and all its ancestors are active.
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Hierarchy.
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  Node* Child(std::string_view name) const;        // first direct child of that name
  Node* FindInChildren(std::string_view name) const;  // depth first, self excluded, any state
  Node& root();
  // Moves the node under another parent (nullptr: to the root); keeps the world placement
  // when asked to.
  void SetParent(Node* parent, bool keepWorldPlacement = true);
  // Creates a child node.
  Node& CreateChild(std::string name);
  bool IsDescendantOf(const Node& other) const;

  // Local placement.
  const glm::vec3& localPosition() const { return localPosition_; }
  const glm::quat& localRotation() const { return localRotation_; }
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p);
  void SetLocalRotation(const glm::quat& q);
  void SetLocalScale(const glm::vec3& s);
  glm::vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& euler);

  // World placement.
  glm::vec3 position() const;
  glm::quat rotation() const;
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& q);
  glm::vec3 EulerAngles() const;
  void SetEulerAngles(const glm::vec3& euler);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);
  const glm::mat4& LocalToWorld() const;
  glm::vec3 lossyScale() const;

  // Directions of the node's axes in the world.
  glm::vec3 Forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 Up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 Right() const { return rotation() * glm::vec3(1, 0, 0); }

  // Rotation by Euler angles (degrees) or about an axis, in the node's or the world's frame.
  void Rotate(const glm::vec3& euler, Space space = Space::Self);
  void Rotate(const glm::vec3& axis, float degrees, Space space = Space::Self);
  void Translate(const glm::vec3& offset, Space space = Space::Self);
  // Turns the node so that its forward axis points at a world point.
  void LookAt(const glm::vec3& target, const glm::vec3& up = glm::vec3(0, 1, 0));

  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 TransformDirection(const glm::vec3& local) const;
  glm::vec3 InverseTransformDirection(const glm::vec3& world) const;

  // Changes whenever the world placement of this node changes (own or an ancestor's move).
  std::uint64_t TransformVersion() const { return transformVersion_; }

  // Components.
  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  // Self first, then descendants depth first; only nodes active in the hierarchy unless asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  Node(World& world, std::string name);

  // Which lifecycle hooks a component type overrides, so the world only ticks those.
  struct Hooks {
    bool update, lateUpdate, fixedUpdate, gui;
  };
  template <class T>
  static Hooks HooksOf() {
    return Hooks{
        !std::is_same_v<decltype(&T::Update), void (Component::*)()>,
        !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>,
        !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>,
        !std::is_same_v<decltype(&T::OnGui), void (Component::*)(Gui&)>,
    };
  }
  void Attach(std::unique_ptr<Component> component, Hooks hooks);
  void MarkTransformDirty();
  void UpdateWorldMatrix() const;
  template <class T>
  static void CollectInChildren(const Node& n, bool includeInactive, std::vector<T*>& out);

  // The members a physics step touches on every wheel and car node come first, so that with a
  // node starting on a cache line (alignas below) marking a subtree moved writes one line per
  // node: its parent, its children and its transform version share the first line with the
  // base's members; the local placement and the version its world matrix was built at follow.
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::uint64_t transformVersion_ = 0;
  // The transform version the world matrix and rotation were built at; they are out of date
  // while it differs from transformVersion_ (never at first).
  mutable std::uint64_t builtVersion_ = ~std::uint64_t{0};
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  World* world_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set by the world when attached
  bool kept_ = false;               // survives scene loads (roots only)
  bool destroying_ = false;
  mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::mat4 worldMatrix_{1.0f};
  std::vector<std::unique_ptr<Component>> components_;
  std::string name_;
  std::string tag_ = "Untagged";
};

// Euler helpers: (pitch x, yaw y, roll z) in degrees, composed yaw · pitch · roll.
glm::quat EulerToQuat(const glm::vec3& euler);
// The Euler angles of a rotation, each in [0, 360).
glm::vec3 QuatToEuler(const glm::quat& q);

template <class T, class... Args>
T& Node::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T& component = *owned;
  Attach(std::move(owned), HooksOf<T>());
  return component;
}

template <class T>
T* Node::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
  return nullptr;
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (const auto& child : children_)
    if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void Node::CollectInChildren(const Node& n, bool includeInactive, std::vector<T*>& out) {
  if (!includeInactive && !n.activeInHierarchy_) return;
  for (const auto& c : n.components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
  for (const auto& child : n.children_) CollectInChildren(*child, includeInactive, out);
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(*this, includeInactive, out);
  return out;
}

template <class T>
T* Node::GetComponentInParent() const {
  for (const Node* n = this; n; n = n->parent_)
    if (T* t = n->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace flycar
