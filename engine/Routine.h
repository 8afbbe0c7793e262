#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/Time.h"

namespace flycar {

// A resumable routine of a component (a C++20 coroutine). Move-only; destroying it destroys
// its frame. Started with Component::StartRoutine, which runs it at once up to its first wait.
//
//   Routine Blink() { while (true) { light.SetActive(!light.ActiveSelf()); co_await Seconds(0.5); } }
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // What the routine is waiting for.
  enum class Wait : std::uint8_t { None, Seconds, Frame, Until, Child };

  struct promise_type {
    Wait wait = Wait::None;
    double wakeAt = 0.0;           // Seconds: game time at which the wait ends
    std::uint64_t minFrame = 0;    // no resumption before this frame
    std::function<bool()> until;   // Until: tested once a frame
    Handle child;                  // Child: a nested routine that must finish first
    bool failed = false;           // an exception escaped the routine

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    // Marks a wait that ends no earlier than the next frame.
    void WaitFor(Wait kind) {
      wait = kind;
      minFrame = Time::frame + 1;
    }
    // Whether the wait is over at the current frame (children are checked by the runner).
    bool Due() const {
      if (Time::frame < minFrame) return false;
      switch (wait) {
        case Wait::None:
        case Wait::Frame: return true;
        case Wait::Seconds: return Time::now >= wakeAt;
        case Wait::Until: return !until || until();
        case Wait::Child: return false;
      }
      return false;
    }
    ~promise_type();
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  // True when there is a frame and it has run to its end.
  bool Done() const { return !handle_ || handle_.done(); }
  explicit operator bool() const { return static_cast<bool>(handle_); }
  // The coroutine frame (the scheduler's business; benchmarks resume it bare).
  Handle handle() const { return handle_; }

  // Runs the routine until its next wait; false once it has finished.
  bool Begin();
  // Resumes it if its wait is over; returns true when it has finished.
  bool Advance() {
    if (!handle_ || handle_.done()) return true;
    promise_type& p = handle_.promise();
    if (p.wait == Wait::Child) return AdvanceHandle(handle_);
    if (!p.Due()) return false;  // the common case costs one check
    return ResumeNow(handle_);
  }

  // Awaiting a routine inside another runs it at once and waits until it has finished.
  friend struct RoutineAwaiter;

 private:
  static bool AdvanceHandle(Handle h);
  // Ends the wait and runs the routine to its next wait; true when it has finished.
  static bool ResumeNow(Handle h) {
    promise_type& p = h.promise();
    if (p.wait == Wait::Until) p.until = nullptr;
    p.wait = Wait::None;
    h.resume();
    return h.done();
  }
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// co_await routine: runs a nested routine at once and waits until it has finished.
struct RoutineAwaiter {
  Routine routine;
  bool await_ready() { return !routine.Begin(); }
  void await_suspend(Routine::Handle parent) {
    parent.promise().child = std::exchange(routine.handle_, {});
    parent.promise().WaitFor(Routine::Wait::Child);
  }
  void await_resume() const noexcept {}
};
inline RoutineAwaiter operator co_await(Routine&& r) { return RoutineAwaiter{std::move(r)}; }

// co_await Seconds(s): waits s seconds of scaled game time (stands still while the scale is 0).
struct Seconds {
  double seconds;
  explicit Seconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    h.promise().WaitFor(Routine::Wait::Seconds);
    h.promise().wakeAt = Time::now + seconds;
  }
  void await_resume() const noexcept {}
};

// co_await NextFrame(): waits until the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().WaitFor(Routine::Wait::Frame); }
  void await_resume() const noexcept {}
};

// co_await Until(predicate): waits until the predicate holds, tested once a frame.
struct Until {
  std::function<bool()> predicate;
  explicit Until(std::function<bool()> p) : predicate(std::move(p)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().WaitFor(Routine::Wait::Until);
    h.promise().until = std::move(predicate);
  }
  void await_resume() const noexcept {}
};

}  // namespace flycar
