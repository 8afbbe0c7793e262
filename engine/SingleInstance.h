#pragma once
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/World.h"

namespace flycar {

// The rule of an object that lives across scene loads while every scene builds its own copy:
// the first component of its kind becomes `instance` and keeps its root node across scene loads;
// a later copy destroys its own node at once. Returns true when `self` has just become the
// instance, so the caller goes on with its one-time set-up, and false otherwise.
template <class T>
bool BecomeSingleInstance(T& self, Ref<T>& instance) {
  if (instance.get() == &self) return false;
  if (instance) {
    self.world().Destroy(self.node());
    return false;
  }
  instance = &self;
  self.world().KeepAcrossScenes(self.node().root());
  return true;
}

}  // namespace flycar
