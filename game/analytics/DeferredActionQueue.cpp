/*
 * Each change edits a copy of the list and swaps it in; if another thread got there first, the
 * swap reloads the current list and the edit starts over.
 */
#include "game/analytics/DeferredActionQueue.h"

#include <algorithm>
#include <iterator>

namespace flycar {

void DeferredActionQueue::operator+=(DeferredAction action) {
  List current = list_.load();
  List next;
  do {
    auto copy = std::make_shared<std::vector<DeferredAction>>(*current);
    copy->push_back(action);
    next = std::move(copy);
  } while (!list_.compare_exchange_weak(current, next));
}

void DeferredActionQueue::operator-=(const DeferredAction& action) {
  List current = list_.load();
  List next;
  do {
    const auto last = std::find(current->rbegin(), current->rend(), action);
    if (last == current->rend()) return;
    auto copy = std::make_shared<std::vector<DeferredAction>>(*current);
    // A match on the second of three actions lies 2 from rend, giving index 1.
    copy->erase(copy->begin() + (std::distance(last, current->rend()) - 1));
    next = std::move(copy);
  } while (!list_.compare_exchange_weak(current, next));
}

}  // namespace flycar
