#include "game/level/Speedometer.h"

#include <cmath>
#include <string>

#include "engine/Words.h"
#include "engine/ui/Label.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/level/PlayArea.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

// The canvas width the box needs at the bottom centre between the left pedals (235 pixels from
// the left edge) and the brake and gas (400 from the right edge), with its half width and a gap.
constexpr float kRoomBetweenPedals = 2.0f * (400.0f + 85.0f + 8.0f);
// On a narrower canvas it stands at the top centre, below the mode's clock or fuel gauge.
constexpr float kBelowTheGauge = 14.0f + 120.0f + 10.0f;

}  // namespace

void Speedometer::Place() {
  auto* rect = node().GetComponent<UiRect>();
  if (!rect) return;
  const bool bottom = Ui::CanvasSize().x >= kRoomBetweenPedals;
  rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, bottom ? 0.0f : 1.0f};
  rect->SetAnchoredPosition({0.0f, bottom ? 16.0f : -kBelowTheGauge});
}

void Speedometer::Update() {
  Place();
  if (!text) return;
  const int kmh = level && level->RCCV3 ? static_cast<int>(std::lround(level->RCCV3->speed())) : 0;
  if (kmh == shown_) return;
  shown_ = kmh;
  text->SetText(Words::Format("{0} km/h", {Words::Number(kmh)}));
}

}  // namespace flycar
