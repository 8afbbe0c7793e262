/*
 * Passes a component's enabling, routines and delayed calls on to its world, which holds the lists
 * of both. The world is reached through the node, so node_ must be set first. Entries are matched
 * by owner and name together, so components can share names without clashing.
 */
#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace flycar {

Component::~Component() = default;

World& Component::world() const { return node_->world(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The new value is kept even on this early return; the world is told only for an awoken
  // component on an active node.
  if (destroying_ || !node_->ActiveInHierarchy() || !awoken_) return;
  if (enabled)
    world().Enable(*this);
  else
    world().Disable(*this);
}

void Component::StartRoutine(std::string_view name, Routine routine) {
  world().StartRoutine(*this, name, std::move(routine));
}

void Component::StopRoutine(std::string_view name) { world().StopRoutines(*this, &name); }

void Component::StopAllRoutines() { world().StopRoutines(*this, nullptr); }

bool Component::IsRoutineRunning(std::string_view name) const {
  for (const auto& r : world().routines_)
    if (r.owner == this && !r.dead && r.name == name) return true;
  return false;
}

void Component::Schedule(std::string_view name, double seconds, std::function<void()> call) {
  World& w = world();
  w.calls_.push_back(World::ScheduledCall{this, std::string(name), Time::now + seconds, w.callSeq_++,
                                          Time::frame + 1, std::move(call)});
}

void Component::CancelScheduled(std::string_view name) {
  // Marking leaves the list's size and order alone, and IsScheduled skips dead entries at once.
  for (auto& c : world().calls_)
    if (c.owner == this && c.name == name) c.dead = true;
}

bool Component::IsScheduled(std::string_view name) const {
  for (const auto& c : world().calls_)
    if (c.owner == this && !c.dead && c.name == name) return true;
  return false;
}

}  // namespace flycar
