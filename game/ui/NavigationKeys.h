#pragma once
#include <glm/glm.hpp>

namespace flycar {

// Menu-style navigation from the keyboard and the first gamepad, as presses that went down this
// frame: the arrows, the d-pad or the left stick pushed past half way move; Enter or A chooses;
// Esc or B goes back. Read it once every frame, also while its owner ignores the presses, so a
// button held down does not count as a new press later.
class NavigationKeys {
 public:
  struct Pressed {
    bool left = false, right = false, up = false, down = false, choose = false, back = false;
  };
  Pressed Read();
  // Takes the pad's buttons and the stick as they are now as already seen, so what is held
  // (as a panel opens, say) is no press.
  void ForgetHeld();

 private:
  glm::vec2 lastStick_{0.0f};
  bool lastPad_[6] = {};
};

}  // namespace flycar
