#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/System.h"

namespace flycar {

class ProfileScope;

// The world: every node of the running game, the frame loop and the engine's systems.
// One world exists at a time; World::Current() names it for the static facades
// (Time, Scenes, Instantiate, ...).
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // For the program's end: every component's OnDisable and OnDestroy hooks run as when the world
  // is destroyed, but the nodes, components and systems are left for the process's exit to take
  // back instead of being freed one by one. The world is empty afterwards.
  void EndForExit();

  static World& Current();
  static World* CurrentOrNull();

  // Runs one frame of the given real duration (see engine/README.md for the order).
  void Step(float unscaledDelta);
  // Runs frames of a fixed duration.
  void StepFrames(int frames, float unscaledDelta = 1.0f / 60.0f);
  // Runs frames until at least that much game time has passed (or a frame limit is hit).
  void StepSeconds(double seconds, float unscaledDelta = 1.0f / 60.0f);

  // Nodes.
  Node& CreateNode(std::string name, Node* parent = nullptr);
  // Destroys a node with its subtree at the end of the frame, or after a delay in game time.
  void Destroy(Node& node, double delay = 0.0);
  void Destroy(Component& component);
  // Keeps a root node (and its subtree) when another scene is loaded.
  void KeepAcrossScenes(Node& node);
  const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }

  // Lookups over nodes active in the hierarchy, in creation order.
  Node* Find(std::string_view name) const;
  Node* FindWithTag(std::string_view tag) const;
  std::vector<Node*> FindAllWithTag(std::string_view tag) const;
  template <class T>
  T* FindComponent() const;
  template <class T>
  std::vector<T*> FindComponents() const;

  // Engine systems, driven by the frame loop; the world owns them.
  template <class S, class... Args>
  S& AddSystem(Args&&... args);
  template <class S>
  S* GetSystem() const;

  // While building (a scene builder, a template), Awake and OnEnable wait until the build ends,
  // so builders can set fields first.
  void BeginBuild();
  void EndBuild();
  template <class F>
  void Build(F&& f) {
    BeginBuild();
    f();
    EndBuild();
  }

  // Scene changes, applied at the start of a later frame (Scenes is the static facade).
  void RequestScene(std::string name, int framesToWait);
  const std::string& sceneName() const { return sceneName_; }
  // Loads a scene now (tests and the executable's first scene).
  bool LoadSceneNow(std::string_view name);

  // Components on the immediate-mode list, for the interface system.
  const std::vector<Component*>& guiComponents() const { return guis_; }
  // Set by Application::Quit: the executable ends after this frame.
  bool quitRequested = false;

 private:
  friend class Node;
  friend class Component;
  struct RoutineEntry {
    Component* owner;
    std::string name;
    Routine routine;
    bool dead = false;
  };
  struct ScheduledCall {
    Component* owner;
    std::string name;
    double due;
    std::uint64_t seq;
    std::uint64_t minFrame;
    std::function<void()> call;
    bool dead = false;
  };
  struct TimedDestroy {
    Ref<Node> node;
    double due;
  };

  void Register(Component& c, Node::Hooks hooks);
  void ActivateSubtree(Node& node);
  void DeactivateSubtree(Node& node);
  void Awaken(Component& c);
  void Enable(Component& c);
  void Disable(Component& c);
  void ApplyPendingScene();
  void RunStarts();
  void RunFixedSteps(ProfileScope& profile);
  void RunRoutinesAndCalls();
  void RunDestruction();
  void DestroyNow(std::vector<Node*>& nodes, std::vector<Component*>& components);
  void RunDestroyHooks(std::vector<Node*>& nodes, std::vector<Component*>& components);
  void CollectSubtree(Node& n, std::vector<Node*>& nodes, std::vector<Component*>& comps);
  void Compact();
  void StartRoutine(Component& owner, std::string_view name, Routine routine);
  void StopRoutines(Component& owner, std::string_view* name);
  void StopRoutinesInSubtree(Node& node);

  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<Node*> nodes_;            // creation order
  std::vector<Component*> components_;  // creation order
  std::vector<Component*> starting_;
  std::vector<Component*> updates_, lateUpdates_, fixedUpdates_, guis_;
  std::vector<Component*> pendingActivation_;  // created during a build
  int buildDepth_ = 0;
  std::vector<std::unique_ptr<System>> systems_;
  std::vector<RoutineEntry> routines_;
  std::vector<ScheduledCall> calls_;
  std::vector<std::size_t> dueCalls_;
  std::uint64_t callSeq_ = 0;
  std::vector<Node*> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  std::vector<TimedDestroy> timedDestroy_;
  bool needsCompact_ = false;
  double fixedAccumulator_ = 0.0;
  std::string sceneName_;
  std::string pendingScene_;
  int pendingSceneFrames_ = -1;  // -1: no scene change pending
};

template <class T>
T* World::FindComponent() const {
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && !c->destroyed_ && c->node().ActiveInHierarchy())
      return t;
  return nullptr;
}

template <class T>
std::vector<T*> World::FindComponents() const {
  std::vector<T*> out;
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && !c->destroyed_ && c->node().ActiveInHierarchy())
      out.push_back(t);
  return out;
}

template <class S, class... Args>
S& World::AddSystem(Args&&... args) {
  auto owned = std::make_unique<S>(std::forward<Args>(args)...);
  S& system = *owned;
  systems_.push_back(std::move(owned));
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](const auto& a, const auto& b) { return a->Order() < b->Order(); });
  return system;
}

template <class S>
S* World::GetSystem() const {
  for (const auto& s : systems_)
    if (auto* t = dynamic_cast<S*>(s.get())) return t;
  return nullptr;
}

}  // namespace flycar
