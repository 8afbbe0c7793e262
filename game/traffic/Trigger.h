#pragma once
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"

namespace flycar {

// An activation zone: its group of traffic cars is in the scene only while the player's car is
// inside the zone's trigger volume. Hidden cars keep their places and state.
class Trigger : public Component {
 public:
  FLYCAR_COMPONENT(Trigger)

  // The scene object that groups the zone's traffic cars.
  Ref<Node> AICars;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
};

}  // namespace flycar
