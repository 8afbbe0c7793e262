#pragma once
#include "engine/Component.h"
#include "engine/Routine.h"

namespace flycar {

// On a loose part such as a tyre: holds it still, shows the "TirePop" effect for 10 s, and
// lets the part drop one second later as a free falling body.
class Anim : public Component {
 public:
  FLYCAR_COMPONENT(Anim)

  void Start() override;

  // How long the part is held, and how long the effect stays.
  static constexpr double kHold = 1.0;
  static constexpr double kEffectLifetime = 10.0;

 private:
  // Waits kHold, then switches gravity on and kinematic off.
  Routine GravityAplyer();
};

}  // namespace flycar
