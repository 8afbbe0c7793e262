/*
 * Switches the follow camera between two framings whenever its target's IsFlyCar changes. Start
 * saves the ground framing, so the camera's values must be set before it runs.
 */
#include "game/vehicle/FlightCamera.h"

#include "engine/Node.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/FollowCamera.h"

namespace flycar {

void FlightCamera::Start() {
  if (!camera) camera = node().GetComponent<FollowCamera>();
  if (!camera) return;
  groundDistance_ = camera->distance;
  groundHeight_ = camera->height;
  groundLookHeight_ = camera->lookHeight;
}

bool FlightCamera::TargetFlies() const {
  const Node* car = camera->target();
  const DriveMe* drive = car ? car->GetComponent<DriveMe>() : nullptr;
  return drive && drive->IsFlyCar;
}

void FlightCamera::Update() {
  if (!camera) return;
  const bool flying = TargetFlies();
  // Writing only on a change leaves the camera's fields free for other code to adjust in between.
  if (flying == flying_) return;
  flying_ = flying;
  camera->distance = flying ? flightDistance : groundDistance_;
  camera->height = flying ? flightHeight : groundHeight_;
  camera->lookHeight = flying ? flightLookHeight : groundLookHeight_;
}

}  // namespace flycar
