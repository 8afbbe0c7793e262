#pragma once
#include "engine/Component.h"

namespace flycar {

// The point of hearing. One listener is active: the one enabled last on an active node;
// when it goes, the one enabled before it takes over (if any is left).
class Listener : public Component {
 public:
  FLYCAR_COMPONENT(Listener)

  // The active listener, or null.
  static Listener* Active();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace flycar
