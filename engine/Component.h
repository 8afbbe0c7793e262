#pragma once
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

namespace flycar {

class Node;
class World;
class Collider;
struct Contact;
class Gui;

// A behaviour on a node. The world calls the lifecycle hooks at fixed moments (engine/README.md):
// Awake and OnEnable when the node is (or first becomes) active, Start once before the first
// Update, Update and LateUpdate every frame while enabled and active, FixedUpdate per physics
// step, OnDisable, OnDestroy. A disabled component gets no ticks and no physics callbacks, but its
// routines and delayed calls go on.
class Component : public Object {
 public:
  ~Component() override;

  Node& node() const { return *node_; }
  World& world() const;

  // The enabled switch of this component alone.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on a node active in the hierarchy: the component gets its ticks.
  bool IsActiveAndEnabled() const { return activeAndEnabled_; }
  // Start has run.
  bool started() const { return started_; }

  // Lifecycle hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics callbacks (from the physics layer).
  virtual void OnContact(const Contact&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  // Immediate-mode drawing, once per frame after the interface.
  virtual void OnGui(Gui&) {}

  // Type name shown in state dumps.
  virtual std::string_view TypeName() const { return "Component"; }
  // Adds this component's visible state to its entry of a state dump.
  virtual void DumpState(nlohmann::json&) const {}

  // Routines: runs the routine at once up to its first wait, then resumes it after the frame's
  // updates when its wait is over. Several routines may share a name.
  void StartRoutine(std::string_view name, Routine routine);
  // Stops every routine of this component started under the name.
  void StopRoutine(std::string_view name);
  void StopAllRoutines();
  // Whether a routine of that name is still running.
  bool IsRoutineRunning(std::string_view name) const;

  // Delayed calls by name, in game time. They survive deactivation and disabling and end with
  // the component.
  void Schedule(std::string_view name, double seconds, std::function<void()> call);
  void CancelScheduled(std::string_view name);
  bool IsScheduled(std::string_view name) const;

 protected:
  Component() = default;

 private:
  friend class World;
  friend class Node;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool activeAndEnabled_ = false;
  bool awoken_ = false;
  bool started_ = false;
  bool destroying_ = false;
  bool destroyed_ = false;
};

}  // namespace flycar

// Declares the type name a component shows in state dumps.
#define FLYCAR_COMPONENT(Type) \
  std::string_view TypeName() const override { return #Type; }
