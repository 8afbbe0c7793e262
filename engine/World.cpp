/*
 * Owns the node tree and drives the components and systems through each frame. Nodes are owned by
 * their parent or by the root list; the other lists hold plain pointers, so Compact must drop a
 * dying object from them before it is freed. Step fixes the order: scene change, Start, fixed
 * steps, updates, routines and delayed calls, late updates, systems, destruction. Hooks may
 * create, disable or destroy objects while a list is being walked, so loops use indexes or
 * snapshots and most removals are only marked until later.
 */
#include "engine/World.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>

#include "engine/FrameProfile.h"
#include "engine/Log.h"
#include "engine/Scenes.h"

namespace flycar {

namespace {
// Set by the constructor and cleared by the destructor; Current and CurrentOrNull read it.
World* g_current = nullptr;
}

// The clock is static and outlives a world, so each new world must reset it.
World::World() {
  FLYCAR_CHECK(g_current == nullptr, "only one world may exist at a time");
  g_current = this;
  Time::Reset();
}

// The pointer to the current world is cleared last and the systems go after the nodes, so
// OnDisable and OnDestroy hooks can still reach both.
World::~World() {
  // Everything goes: deactivate and destroy every node, then the systems.
  std::vector<Node*> nodes;
  std::vector<Component*> comps;
  for (auto& r : roots_) CollectSubtree(*r, nodes, comps);
  DestroyNow(nodes, comps);
  routines_.clear();
  calls_.clear();
  systems_.clear();
  g_current = nullptr;
}

// Runs the same OnDisable and OnDestroy hooks as the destructor, but leaves nodes and systems
// allocated. Every list is emptied afterwards, so the destructor finds nothing to destroy a second
// time.
void World::EndForExit() {
  std::vector<Node*> nodes;
  std::vector<Component*> comps;
  for (auto& r : roots_) CollectSubtree(*r, nodes, comps);
  RunDestroyHooks(nodes, comps);
  routines_.clear();
  calls_.clear();
  // Kept, never freed, till the process ends (reachable, so a leak checker does not count them).
  // Roots made by the hooks above go too, unawoken, as the destructor would free them.
  struct LeftForExit {
    std::vector<std::unique_ptr<Node>> roots;
    std::vector<std::unique_ptr<System>> systems;
  };
  // A heap object behind a static pointer has no destructor run at exit, so what it holds stays
  // allocated.
  static auto* left = new LeftForExit;
  for (auto& r : roots_) left->roots.push_back(std::move(r));
  for (auto& s : systems_) left->systems.push_back(std::move(s));
  // The moved-from entries are null by now, and the destructor dereferences every root, so they
  // have to be removed.
  roots_.clear();
  systems_.clear();
  nodes_.clear();
  components_.clear();
  starting_.clear();
  updates_.clear();
  lateUpdates_.clear();
  fixedUpdates_.clear();
  guis_.clear();
  pendingActivation_.clear();
  pendingDestroy_.clear();
  pendingComponentDestroy_.clear();
  timedDestroy_.clear();
}

World& World::Current() {
  FLYCAR_CHECK(g_current != nullptr, "no world exists");
  return *g_current;
}

World* World::CurrentOrNull() { return g_current; }

// ---- nodes --------------------------------------------------------------------------------

Node& World::CreateNode(std::string name, Node* parent) {
  auto owned = std::unique_ptr<Node>(new Node(*this, std::move(name)));
  Node& node = *owned;
  node.parent_ = parent;
  node.activeInHierarchy_ = !parent || parent->activeInHierarchy_;
  (parent ? parent->children_ : roots_).push_back(std::move(owned));
  nodes_.push_back(&node);
  return node;
}

// Only queues the node; RunDestruction takes it at the end of a Step, and until then it is not
// marked and Find still returns it. A delay counts in scaled time, so it stands still while the
// clock is stopped. The timed entry holds a Ref, which is empty if the node is gone before it
// falls due.
void World::Destroy(Node& node, double delay) {
  if (node.destroying_) return;
  if (delay > 0.0) {
    timedDestroy_.push_back({Ref<Node>(node), Time::now + delay});
    return;
  }
  pendingDestroy_.push_back(&node);
}

// Unlike a node, a component is marked at once, so the update loops skip it for the rest of the
// frame. The mark also stops it being queued twice.
void World::Destroy(Component& component) {
  if (component.destroying_) return;
  component.destroying_ = true;
  pendingComponentDestroy_.push_back(&component);
}

// The mark goes on the root because a scene load looks only at roots: a child survives or goes
// with its whole tree.
void World::KeepAcrossScenes(Node& node) {
  Node& root = node.root();
  if (&root != &node) Log::Warning("KeepAcrossScenes on '{}' keeps its root '{}'", node.name(), root.name());
  root.kept_ = true;
}

// A linear scan that returns the oldest match. Inactive nodes are not found, and neither are nodes
// whose destruction has begun.
Node* World::Find(std::string_view name) const {
  for (Node* n : nodes_)
    if (!n->destroying_ && n->activeInHierarchy_ && n->name_ == name) return n;
  return nullptr;
}

Node* World::FindWithTag(std::string_view tag) const {
  for (Node* n : nodes_)
    if (!n->destroying_ && n->activeInHierarchy_ && n->tag_ == tag) return n;
  return nullptr;
}

std::vector<Node*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<Node*> out;
  for (Node* n : nodes_)
    if (!n->destroying_ && n->activeInHierarchy_ && n->tag_ == tag) out.push_back(n);
  return out;
}

// ---- lifecycle ----------------------------------------------------------------------------

void World::Register(Component& c, Node::Hooks hooks) {
  components_.push_back(&c);
  starting_.push_back(&c);
  if (hooks.update) updates_.push_back(&c);
  if (hooks.lateUpdate) lateUpdates_.push_back(&c);
  if (hooks.fixedUpdate) fixedUpdates_.push_back(&c);
  if (hooks.gui) guis_.push_back(&c);
  if (!c.node_->activeInHierarchy_) return;  // waits for the node's first activation
  if (buildDepth_ > 0) {
    pendingActivation_.push_back(&c);
    return;
  }
  Awaken(c);
  // Checked again because Awake may have disabled the component, deactivated its node, or already
  // caused it to be enabled.
  if (c.enabled_ && c.node_->activeInHierarchy_ && !c.activeAndEnabled_) Enable(c);
}

// The flag is set before the hook, so a call that comes back here from inside Awake does nothing.
// Enable and Disable guard their hooks in the same way.
void World::Awaken(Component& c) {
  if (c.awoken_ || c.destroying_) return;
  c.awoken_ = true;
  c.Awake();
}

void World::Enable(Component& c) {
  if (c.activeAndEnabled_ || c.destroying_) return;
  c.activeAndEnabled_ = true;
  c.OnEnable();
}

void World::Disable(Component& c) {
  if (!c.activeAndEnabled_) return;
  c.activeAndEnabled_ = false;
  c.OnDisable();
}

void World::BeginBuild() { ++buildDepth_; }

// Builds nest, and only the outermost end runs the hooks, once everything built inside it exists.
void World::EndBuild() {
  FLYCAR_CHECK(buildDepth_ > 0, "EndBuild without BeginBuild");
  if (--buildDepth_ > 0) return;
  // Awake for all first, then OnEnable, in creation order (as a loaded scene does).
  std::vector<Component*> pending;
  // Taken out first, so a build started by one of the hooks below fills a fresh list instead of
  // the one being walked. A component listed twice does no harm, since the flags make its second
  // turn a no-op.
  pending.swap(pendingActivation_);
  for (Component* c : pending)
    if (c->node_->activeInHierarchy_) Awaken(*c);
  for (Component* c : pending)
    if (c->awoken_ && c->enabled_ && c->node_->activeInHierarchy_) Enable(*c);
}

// Called with the top node of a branch. A node that is itself switched off stops the walk, so what
// lies below it stays inactive.
void World::ActivateSubtree(Node& root) {
  // First mark every node that becomes active, then call the hooks over a snapshot.
  std::vector<Component*> affected;
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf_ || n->destroying_) continue;
    n->activeInHierarchy_ = true;
    for (auto& c : n->components_) affected.push_back(c.get());
    // Pushed in reverse so the stack hands them out in order: with children A and B, B is pushed
    // first and A is popped first, followed by A's own children.
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
  }
  // During a build, components not yet awoken wait for EndBuild, while those awoken earlier are
  // enabled straight away.
  if (buildDepth_ > 0) {
    for (Component* c : affected)
      if (!c->awoken_) pendingActivation_.push_back(c);
      else if (c->enabled_) Enable(*c);
    return;
  }
  // Here each component gets Awake and OnEnable before the next one's turn, whereas EndBuild wakes
  // all of them first.
  for (Component* c : affected) {
    if (!c->node_->activeInHierarchy_) continue;  // an earlier hook deactivated it again
    Awaken(*c);
    if (c->enabled_ && c->node_->activeInHierarchy_) Enable(*c);
  }
}

// The whole branch is marked inactive before the first OnDisable runs, so no hook sees a
// half-deactivated tree. Branches that are already inactive are skipped.
void World::DeactivateSubtree(Node& root) {
  std::vector<Component*> affected;
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeInHierarchy_) continue;
    n->activeInHierarchy_ = false;
    for (auto& c : n->components_) affected.push_back(c.get());
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (Component* c : affected) {
    Disable(*c);
    StopRoutines(*c, nullptr);  // routines end when their node leaves the active hierarchy
  }
}

// ---- routines -----------------------------------------------------------------------------

void World::StartRoutine(Component& owner, std::string_view name, Routine routine) {
  if (!routine) return;
  if (owner.destroying_ || !owner.node_->activeInHierarchy_) {
    Log::Warning("routine '{}' not started: node '{}' is inactive", name, owner.node_->name_);
    return;
  }
  if (!routine.Begin()) return;  // finished in its first step
  // The first step has just run inside Begin and may have destroyed or deactivated the owner; the
  // routine is then dropped, not stored.
  if (owner.destroying_ || !owner.node_->activeInHierarchy_) return;
  routines_.push_back(RoutineEntry{&owner, std::string(name), std::move(routine)});
}

// A null name stops all of the owner's routines. They are only marked, because this may be called
// while RunRoutinesAndCalls walks the list; Compact removes them.
void World::StopRoutines(Component& owner, std::string_view* name) {
  for (auto& r : routines_)
    if (r.owner == &owner && !r.dead && (!name || r.name == *name)) {
      r.dead = true;
      needsCompact_ = true;
    }
}

void World::RunRoutinesAndCalls() {
  // Routines in the order they were started; a routine started now waits for the next frame.
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    if (routines_[i].dead) continue;
    const bool finished = routines_[i].routine.Advance();
    if (finished) {
      routines_[i].dead = true;
      needsCompact_ = true;
    }
  }
  // Delayed calls by due time, then by the order they were scheduled.
  dueCalls_.clear();
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const auto& c = calls_[i];
    // The due calls are gathered before any of them runs, so a call scheduled by another one waits
    // for a later frame even if its time has come.
    if (!c.dead && Time::frame >= c.minFrame && Time::now >= c.due) dueCalls_.push_back(i);
  }
  if (!dueCalls_.empty()) {
    std::sort(dueCalls_.begin(), dueCalls_.end(), [this](std::size_t a, std::size_t b) {
      // A call due at 2.0 with number 7 runs before one due at 2.5 with number 3; with equal times
      // the lower number goes first.
      if (calls_[a].due != calls_[b].due) return calls_[a].due < calls_[b].due;
      return calls_[a].seq < calls_[b].seq;
    });
    for (std::size_t idx : dueCalls_) {
      if (calls_[idx].dead) continue;  // cancelled by an earlier call
      // Marked and moved to a local before it runs, so the function stays alive even if it changes
      // the list that held it.
      calls_[idx].dead = true;
      auto call = std::move(calls_[idx].call);
      if (call) call();
    }
    needsCompact_ = true;
  }
  if (needsCompact_) Compact();
}

// ---- frame --------------------------------------------------------------------------------

void World::Step(float unscaledDelta) {
  // A negative, infinite or NaN frame time counts as zero, since adding it would spoil the clock
  // for good.
  if (!std::isfinite(unscaledDelta) || unscaledDelta < 0.0f) unscaledDelta = 0.0f;
  ++Time::frame;
  Time::unscaledDelta = std::min(unscaledDelta, Time::kMaxUnscaledDelta);
  // A frame of 0.5 s is clamped to 1/3 s; at scale 0 delta is 0, so now stands still while
  // unscaledNow still advances.
  Time::delta = Time::unscaledDelta * Time::scale;
  Time::now += Time::delta;
  Time::unscaledNow += Time::unscaledDelta;

  ApplyPendingScene();                                // 1
  ProfileScope profile(FrameProfile::kUpdate);
  RunStarts();                                        // 2
  for (auto& s : systems_) s->BeginFrame();
  RunFixedSteps(profile);                             // 3
  // The count is taken first, so components added during the loop wait for the next frame, and an
  // index stays valid if the list grows.
  for (std::size_t i = 0, n = updates_.size(); i < n; ++i) {  // 4
    Component* c = updates_[i];
    if (c->activeAndEnabled_ && c->started_ && !c->destroying_) c->Update();
  }
  RunRoutinesAndCalls();                              // 5
  for (std::size_t i = 0, n = lateUpdates_.size(); i < n; ++i) {  // 6
    Component* c = lateUpdates_[i];
    if (c->activeAndEnabled_ && c->started_ && !c->destroying_) c->LateUpdate();
  }
  for (auto& s : systems_) s->Animate();              // 7
  profile.Next(FrameProfile::kParts);  // the systems time their own parts of the drawing
  for (auto& s : systems_) s->Render();               // 8
  profile.Next(FrameProfile::kUpdate);
  RunDestruction();                                   // 9
}

void World::StepFrames(int frames, float unscaledDelta) {
  for (int i = 0; i < frames; ++i) Step(unscaledDelta);
}

// Counts scaled time, so with the clock stopped only the guard ends the loop. The small tolerance
// keeps a rounding error from costing an extra frame: 1 second in steps of 0.5 takes three, each
// clamped to 1/3.
void World::StepSeconds(double seconds, float unscaledDelta) {
  const double end = Time::now + seconds - 1e-9;
  for (int guard = 0; Time::now < end && guard < 10'000'000; ++guard) Step(unscaledDelta);
}

void World::RunStarts() {
  // Components added by a Start lie beyond this count and get theirs in the next frame.
  const std::size_t n = starting_.size();
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = starting_[i];
    if (c->destroying_) {
      starting_[i] = nullptr;
      any = true;
      continue;
    }
    // A disabled or inactive component stays in the list, so its Start comes in the first frame
    // that finds it enabled.
    if (!c->activeAndEnabled_) continue;
    c->started_ = true;
    // Blanked instead of erased, so the indexes hold during the loop; the blanks are removed
    // together at the end.
    starting_[i] = nullptr;
    any = true;
    c->Start();
  }
  if (any) std::erase(starting_, nullptr);
}

// Saves up scaled time and spends it in steps of 1/60 s: a frame of 0.04 s runs two steps and
// keeps about 0.0067 s for the next.
void World::RunFixedSteps(ProfileScope& profile) {
  fixedAccumulator_ += Time::delta;
  const float frameDelta = Time::delta;
  int steps = 0;
  while (fixedAccumulator_ >= Time::kFixedStep - 1e-7 && steps < Time::kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= Time::kFixedStep;
    ++steps;
    // Code in FixedUpdate that reads delta gets the step length; the frame's own value is put back
    // after the loop.
    Time::delta = Time::kFixedStep;
    for (std::size_t i = 0, n = fixedUpdates_.size(); i < n; ++i) {
      Component* c = fixedUpdates_[i];
      if (c->activeAndEnabled_ && c->started_ && !c->destroying_) c->FixedUpdate();
    }
    profile.Next(FrameProfile::kPhysics);
    for (auto& s : systems_) s->FixedStep(Time::kFixedStep);
    profile.Next(FrameProfile::kUpdate);
  }
  // After five steps the rest is dropped, so a slow frame does not burden the following ones: of
  // 1/3 s, about 0.083 s is simulated and 0.25 s discarded. The next line clears the tiny negative
  // rest the tolerance can leave.
  if (steps == Time::kMaxFixedStepsPerFrame) fixedAccumulator_ = std::min(fixedAccumulator_, 0.0);
  if (fixedAccumulator_ < 0.0) fixedAccumulator_ = 0.0;
  Time::delta = frameDelta;
}

// ---- destruction --------------------------------------------------------------------------

void World::CollectSubtree(Node& n, std::vector<Node*>& nodes, std::vector<Component*>& comps) {
  n.destroying_ = true;
  nodes.push_back(&n);
  for (auto& c : n.components_) comps.push_back(c.get());
  for (auto& child : n.children_) CollectSubtree(*child, nodes, comps);
}

void World::RunDestruction() {
  for (auto& t : timedDestroy_)
    if (t.node && Time::now >= t.due) pendingDestroy_.push_back(t.node.get());
  std::erase_if(timedDestroy_, [](const TimedDestroy& t) { return !t.node || Time::now >= t.due; });
  if (pendingDestroy_.empty() && pendingComponentDestroy_.empty()) {
    if (needsCompact_) Compact();
    return;
  }
  // Destruction may destroy more (OnDestroy hooks); loop until nothing is pending.
  for (int round = 0; round < 16 && (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty());
       ++round) {
    std::vector<Node*> nodes;
    std::vector<Component*> comps;
    // Moved out so that requests made by the hooks collect in the member list for the next round.
    auto pendingNodes = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (Node* n : pendingNodes)
      if (!n->destroying_) CollectSubtree(*n, nodes, comps);
    auto pendingComps = std::move(pendingComponentDestroy_);
    pendingComponentDestroy_.clear();
    for (Component* c : pendingComps)  // a component of a destroyed node is already listed
      if (!c->destroyed_ && !c->node_->destroying_) comps.push_back(c);
    DestroyNow(nodes, comps);
  }
}

// Each pass finishes before the next begins: every object is marked, then every OnDisable runs,
// then every OnDestroy, so a hook can still use its dying neighbours. A component that was never
// awoken gets no OnDestroy.
void World::RunDestroyHooks(std::vector<Node*>& nodes, std::vector<Component*>& comps) {
  for (Node* n : nodes) n->destroying_ = true;
  for (Component* c : comps) c->destroying_ = true;
  for (Component* c : comps) Disable(*c);
  for (Component* c : comps)
    if (c->awoken_) c->OnDestroy();
  for (Component* c : comps) c->destroyed_ = true;
}

// Order matters: the hooks run while all objects are intact, then every list drops its pointers,
// and only then is memory freed.
void World::DestroyNow(std::vector<Node*>& nodes, std::vector<Component*>& comps) {
  RunDestroyHooks(nodes, comps);
  // Routines and delayed calls end with their component.
  for (auto& r : routines_)
    if (r.owner->destroyed_) r.dead = true;
  for (auto& c : calls_)
    if (c.owner->destroyed_) c.dead = true;
  // Has to come before the freeing below, because its tests read the flags inside the objects
  // being removed.
  Compact();
  // What is freed now leaves the destructions still to come (queued before a scene change, or
  // by the hooks above), so none of them reaches freed memory at the end of the frame.
  std::erase_if(pendingComponentDestroy_, [](Component* c) { return c->destroyed_ || c->node_->destroying_; });
  std::erase_if(pendingDestroy_, [](Node* n) { return n->destroying_; });
  // Free: components removed from their nodes, then the nodes from their parents.
  for (Component* c : comps) {
    Node* owner = c->node_;
    if (owner->destroying_) continue;  // freed with its node
    auto& list = owner->components_;
    list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }),
               list.end());
  }
  std::vector<std::unique_ptr<Node>> freed;
  for (Node* n : nodes) {
    if (n->parent_ && n->parent_->destroying_) continue;  // freed with its parent
    auto& list = n->parent_ ? n->parent_->children_ : roots_;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == n) {
        // Held until the loop ends, because later passes still read the parent pointers and flags
        // of nodes in these subtrees.
        freed.push_back(std::move(*it));
        list.erase(it);
        break;
      }
  }
  freed.clear();
}

void World::Compact() {
  needsCompact_ = false;
  auto gone = [](Component* c) { return c->destroyed_; };
  std::erase_if(components_, gone);
  std::erase_if(starting_, gone);
  std::erase_if(updates_, gone);
  std::erase_if(lateUpdates_, gone);
  std::erase_if(fixedUpdates_, gone);
  std::erase_if(guis_, gone);
  std::erase_if(pendingActivation_, gone);
  std::erase_if(nodes_, [](Node* n) { return n->destroying_; });
  std::erase_if(routines_, [](const RoutineEntry& r) { return r.dead; });
  std::erase_if(calls_, [](const ScheduledCall& c) { return c.dead; });
}

// ---- scenes -------------------------------------------------------------------------------

void World::RequestScene(std::string name, int framesToWait) {
  pendingScene_ = std::move(name);
  pendingSceneFrames_ = framesToWait;
}

void World::ApplyPendingScene() {
  if (pendingSceneFrames_ < 0) return;
  if (pendingSceneFrames_ > 0) {
    --pendingSceneFrames_;
    return;
  }
  // The request is cleared before loading, so one made by the new scene's own code is kept, not
  // wiped.
  pendingSceneFrames_ = -1;
  std::string name = std::move(pendingScene_);
  pendingScene_.clear();
  LoadSceneNow(name);
}

bool World::LoadSceneNow(std::string_view name) {
  const Scenes::Builder* builder = Scenes::Find(name);
  // An unknown name returns before anything is destroyed, so the current scene carries on.
  if (!builder) {
    Log::Error("unknown scene '{}'", name);
    return false;
  }
  std::vector<Node*> nodes;
  std::vector<Component*> comps;
  for (auto& r : roots_)
    if (!r->kept_) CollectSubtree(*r, nodes, comps);
  DestroyNow(nodes, comps);
  // Set between the two scenes: the old one's OnDestroy hooks still read the old name, and the
  // builder reads the new one.
  sceneName_ = std::string(name);
  Log::Info("scene '{}' loaded", sceneName_);
  Build([&] { (*builder)(*this); });
#if defined(__GLIBC__)
  // The old scene's memory is free but scattered between the new scene's; hand the free pages
  // back, so that hours of levels loaded one after another do not creep upwards in resident size.
  malloc_trim(0);
#endif
  return true;
}

}  // namespace flycar
