#pragma once
#include <memory>

namespace flycar {

class Object;

namespace detail {
// Shared by an object and every Ref to it; the target is cleared when the object dies.
struct Handle {
  Object* target = nullptr;
};
}  // namespace detail

// Base of everything a Ref can point to (nodes and components).
class Object {
 public:
  Object() : handle_(std::make_shared<detail::Handle>(detail::Handle{this})) {}
  virtual ~Object() { handle_->target = nullptr; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The handle that Refs to this object share.
  const std::shared_ptr<detail::Handle>& handle() const { return handle_; }

 private:
  std::shared_ptr<detail::Handle> handle_;
};

}  // namespace flycar
