#pragma once
#include "engine/System.h"

namespace flycar {

class World;

// Fills the input state at the start of each frame, before the interface routes pointers.
class InputSystem : public System {
 public:
  InputSystem();
  ~InputSystem() override;
  void BeginFrame() override;
  int Order() const override { return -100; }
  // The world's input system, added if missing.
  static InputSystem& Ensure(World& world);
};

}  // namespace flycar
