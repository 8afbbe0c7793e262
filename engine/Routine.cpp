/*
 * Advances nested routines from the innermost outward: once a child finishes, its frame is
 * destroyed and the parent resumes in the same call, even if the child ended with an error.
 */
#include "engine/Routine.h"

#include <exception>

#include "engine/Log.h"

namespace flycar {

void Routine::promise_type::unhandled_exception() noexcept {
  failed = true;
  try {
    // Rethrown so that the handlers can tell its type.
    throw;
  } catch (const std::exception& e) {
    Log::Error("a routine ended with an error: {}", e.what());
  } catch (...) {
    Log::Error("a routine ended with an unknown error");
  }
}

Routine::promise_type::~promise_type() {
  // Destroying a waiting parent takes its chain of nested routines with it.
  if (child) child.destroy();
}

bool Routine::Begin() {
  if (!handle_ || handle_.done()) return false;
  handle_.resume();
  return !handle_.done();
}

bool Routine::AdvanceHandle(Handle h) {
  if (h.done()) return true;
  auto& p = h.promise();
  if (p.wait == Wait::Child) {
    if (p.child && !AdvanceHandle(p.child)) return false;
    if (p.child) {
      p.child.destroy();
      p.child = {};
    }
  } else if (!p.Due()) {
    return false;
  }
  return ResumeNow(h);
}

}  // namespace flycar
