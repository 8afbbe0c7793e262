#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

namespace flycar {

// One road segment of the endless city. Once a second it compares its position with the
// player's car and, when the car is more than a set distance away along a ground axis, jumps by
// one whole grid period towards the car, so a few segments tile the ground wherever it drives.
class MapPooling : public Component {
 public:
  FLYCAR_COMPONENT(MapPooling)

  // The player's car, found by its tag 0.2 s after start.
  Ref<Node> goPlayer;
  // Largest allowed distance along x between segment and car.
  float xDist = 750.0f;
  // Largest allowed distance along z.
  float zDist = 750.0f;
  // Grid period along x: how far a segment jumps along x.
  float xMove = 1100.24f;
  // Grid period along z.
  float zMove = 1320.62f;
  // The last difference computed (kept for inspection).
  float diff = 0.0f;
  // The car's world z at the last check.
  float PlayerPositionZ = 0.0f;
  // The segment's world z at the last check.
  float MapPositionZ = 0.0f;

  // Starts FindPlayer.
  void Start() override;

 private:
  // Waits 0.2 s, finds the car, starts MapPool.
  Routine FindPlayer();
  // The once-a-second comparison loop.
  Routine MapPool();
  // Moves the segment with its children by an offset, its box collider off during the move.
  void Jump(const glm::vec3& offset);
};

}  // namespace flycar
