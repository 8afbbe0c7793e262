#include "game/vehicle/CarRotation.h"

#include "engine/Node.h"
#include "engine/Time.h"
#include "game/state/ClockHolds.h"

namespace flycar {

void CarRotation::Start() { Time::Release(clock_hold::kScene); }

void CarRotation::SwingOpen() {
  if (!rotate1) return;
  // About the own up axis in world space, through the object's position: the object turns in place.
  node().Rotate(node().Up(), rotationDegreesAmount * Time::delta, Space::World);
}

}  // namespace flycar
