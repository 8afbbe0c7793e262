#pragma once
#include <cstdint>

namespace flycar {

// The game clock, sampled once per frame by the world. Components never read a wall clock.
struct Time {
  static constexpr float kMaxUnscaledDelta = 1.0f / 3.0f;  // longest frame the clock admits
  static constexpr float kFixedStep = 1.0f / 60.0f;         // physics step, scaled time
  static constexpr int kMaxFixedStepsPerFrame = 5;

  static inline float delta = 0.0f;          // scaled frame time (unscaled, clamped, × scale)
  static inline float unscaledDelta = 0.0f;  // clamped real frame time
  static inline float scale = 1.0f;          // global time scale; 0 freezes game time
  static inline double now = 0.0;            // scaled time since the world began
  static inline double unscaledNow = 0.0;    // unscaled time since the world began
  static inline std::uint64_t frame = 0;     // frames begun since the world began
  static inline float fixedDelta = kFixedStep;  // the fixed step while FixedUpdate runs
  // Independent reasons to stop the clock, one bit each, named by the game (its pause panel, a
  // card, a full-screen ad). Each owner lifts only its own: the scale is 0 while any is held
  // and goes back to 1 when the last one is released.
  static inline std::uint32_t holds = 0;

  static void Hold(std::uint32_t reasons) {
    holds |= reasons;
    if (holds != 0) scale = 0.0f;
  }
  static void Release(std::uint32_t reasons) {
    holds &= ~reasons;
    if (holds == 0) scale = 1.0f;
  }

  // Back to the start of time (a new world).
  static void Reset() {
    delta = unscaledDelta = 0.0f;
    scale = 1.0f;
    now = unscaledNow = 0.0;
    frame = 0;
    fixedDelta = kFixedStep;
    holds = 0;
  }
};

}  // namespace flycar
