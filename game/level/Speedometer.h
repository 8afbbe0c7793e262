#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Label;
class PlayArea;

// Shows the active car's speed reading in whole km/h on the driving display, so the player
// sees when the 45 km/h of a take-off is reached. The text is rebuilt only when the number
// changes. The box stands at the bottom centre between the pedals, or at the top centre where
// the canvas is too narrow for that (a big interface scale, a portrait window).
class Speedometer : public Component {
 public:
  FLYCAR_COMPONENT(Speedometer)

  // The level controller whose car is read.
  Ref<PlayArea> level;
  // The text that shows the speed.
  Ref<Label> text;

  void Update() override;

 private:
  void Place();
  // The number shown now (-1 before the first frame).
  int shown_ = -1;
};

}  // namespace flycar
