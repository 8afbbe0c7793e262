#include "game/level/Speedometer.h"

#include <cmath>
#include <string>

#include "engine/Words.h"
#include "engine/ui/Label.h"
#include "game/level/PlayArea.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {

void Speedometer::Update() {
  if (!text) return;
  const int kmh = level && level->RCCV3 ? static_cast<int>(std::lround(level->RCCV3->speed())) : 0;
  if (kmh == shown_) return;
  shown_ = kmh;
  text->SetText(Words::Format("{0} km/h", {Words::Number(kmh)}));
}

}  // namespace flycar
