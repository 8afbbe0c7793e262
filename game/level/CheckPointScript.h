#pragma once
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"

namespace flycar {

class PlayArea;

// A checkpoint gate: when the player's car drives through its trigger it pays one coin through
// the level controller, hides its visible part and shows it again 10 s later, ring included.
class CheckPointScript : public Component {
 public:
  FLYCAR_COMPONENT(CheckPointScript)
  CheckPointScript();
  ~CheckPointScript() override;
  CheckPointScript(const CheckPointScript&) = delete;
  CheckPointScript& operator=(const CheckPointScript&) = delete;

  // The nodes of the world holding a checkpoint, active or not, each once, in the order a
  // depth-first walk from the last root visits them (roots and children last first), without
  // walking the world: the checkpoints keep a list of themselves.
  static std::vector<Node*> NodesInWalkOrder(const World& world);

  // The persistent sound object "ForSound", looked up at start (may be absent).
  Ref<Node> forSound;
  // The level controller of the scene, looked up at start.
  Ref<PlayArea> PA;
  // The part hidden after a pass and shown again 10 s later.
  Ref<Node> CP;
  // The ring under CP that the car hides as it touches it; it returns with CP.
  Ref<Node> marker;

  // Seconds until a passed checkpoint shows again.
  static constexpr double kRespawnDelay = 10.0;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  // Shows CP again, with its ring.
  void ReSpawn();
};

}  // namespace flycar
