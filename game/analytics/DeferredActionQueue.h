#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace flycar {

class AnalyticsManager;

// A parameterless deferred action; two actions are the same when they are the same object.
using DeferredAction = std::shared_ptr<const std::function<void()>>;

// The analytics manager's queue of deferred actions: an immutable list that every change
// replaces with a compare-and-swap, so additions from several threads at once are never lost.
// Only the manager reads the list.
class DeferredActionQueue {
 public:
  // Appends the action.
  void operator+=(DeferredAction action);
  // Removes the last queued occurrence of the action, if any.
  void operator-=(const DeferredAction& action);
  // Number of actions queued.
  std::size_t size() const { return list_.load()->size(); }

 private:
  friend class AnalyticsManager;
  using List = std::shared_ptr<const std::vector<DeferredAction>>;
  // The list as it is now.
  List Snapshot() const { return list_.load(); }
  // Empties the queue.
  void Clear() { list_.store(std::make_shared<const std::vector<DeferredAction>>()); }

  std::atomic<List> list_{std::make_shared<const std::vector<DeferredAction>>()};  // current list
};

}  // namespace flycar
