#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class AICarDriving;

// The stop zone in front of a traffic car: while the player's car is inside it, the traffic car
// stands still under full brake; it drives on once the player leaves.
class AITrigger : public Component {
 public:
  FLYCAR_COMPONENT(AITrigger)

  // The traffic car of the zone's parent, taken before the first frame.
  Ref<AICarDriving> AC;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
};

}  // namespace flycar
