#pragma once

namespace flycar {

// A part of the engine that the world drives at fixed moments of the frame (physics, input,
// animation, audio, rendering). See engine/README.md for the frame order.
class System {
 public:
  virtual ~System() = default;
  // After Start, before the fixed steps: input and pointer events (button clicks).
  virtual void BeginFrame() {}
  // Once per fixed step, after every FixedUpdate (the physics step and its callbacks).
  virtual void FixedStep(float /*dt*/) {}
  // After LateUpdate: animation, particles, audio.
  virtual void Animate() {}
  // Rendering, interface and immediate-mode passes.
  virtual void Render() {}
  // Order among systems of the same moment: lower runs first.
  virtual int Order() const { return 0; }
};

}  // namespace flycar
