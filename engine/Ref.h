#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/Check.h"
#include "engine/Object.h"

namespace flycar {

// A non-owning reference kept across frames: reads null once its target is destroyed.
// Dereferencing a null Ref is a loud check failure, never undefined behaviour.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : handle_(target ? target->handle() : nullptr) {}
  Ref(T& target) : handle_(target.handle()) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : handle_(other.get() ? other.get()->handle() : nullptr) {}

  // The target, or nullptr when unset or destroyed.
  T* get() const {
    return handle_ && handle_->target ? static_cast<T*>(handle_->target) : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* target = get();
    FLYCAR_CHECK(target != nullptr, "dereferenced a null Ref (unset or destroyed target)");
    return target;
  }
  T& operator*() const { return *operator->(); }
  void Reset() { handle_.reset(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  std::shared_ptr<detail::Handle> handle_;
};

}  // namespace flycar
