#pragma once
#include <chrono>

namespace flycar {

// Where the main thread's time of a frame goes, for --stats: each part's milliseconds summed
// while profiling is on (off: nothing is timed).
class FrameProfile {
 public:
  // Physics: the fixed steps of the systems (the physics step with its contact and trigger
  // callbacks). Update: the components' hooks, routines, animation. Renderer: the 3D view's own
  // work (culling, grouping, uploads). Interface: the interface and the immediate-mode passes.
  // Submission: the 3D view's draw calls into the GL (where a software GL transforms vertices).
  enum Part { kPhysics, kUpdate, kRenderer, kInterface, kSubmission, kParts };

  static inline bool on = false;
  // kParts counts nowhere (time another part's own timing covers).
  static void Add(Part part, double milliseconds) {
    if (part < kParts) ms_[part] += milliseconds;
  }
  static double Milliseconds(Part part) { return ms_[part]; }
  static void Clear() {
    for (double& m : ms_) m = 0.0;
  }

 private:
  static inline double ms_[kParts] = {};
};

// Adds the time from its making to its end (or to Next) to a part, while profiling is on.
class ProfileScope {
 public:
  explicit ProfileScope(FrameProfile::Part part) : part_(part) {
    if (FrameProfile::on) start_ = Clock::now();
  }
  ~ProfileScope() { Next(part_); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;
  // Ends the running part and starts timing `next`.
  void Next(FrameProfile::Part next) {
    if (FrameProfile::on) {
      const auto now = Clock::now();
      FrameProfile::Add(part_, std::chrono::duration<double, std::milli>(now - start_).count());
      start_ = now;
    }
    part_ = next;
  }

 private:
  using Clock = std::chrono::steady_clock;
  FrameProfile::Part part_;
  Clock::time_point start_{};
};

}  // namespace flycar
