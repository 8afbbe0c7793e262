#pragma once
#include "engine/Component.h"

namespace flycar {

// A piece of an explosion: one upward push of (0, 5, 0) N·s on its own body when it is created;
// afterwards it moves under physics alone.
class Blast : public Component {
 public:
  FLYCAR_COMPONENT(Blast)

  void Start() override;

  // The push, in world space.
  static constexpr float kImpulse = 5.0f;
};

}  // namespace flycar
