#pragma once
#include "engine/Component.h"

namespace flycar {

// Removes its object 2 s of game time after it is created (the wreck and the pieces of an
// explosion).
class DestroyBom : public Component {
 public:
  FLYCAR_COMPONENT(DestroyBom)

  // Counted from the object's creation, not from its first frame.
  void Awake() override;

  static constexpr double kLifetime = 2.0;
};

}  // namespace flycar
