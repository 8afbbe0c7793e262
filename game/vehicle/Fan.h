#pragma once
#include <cstdint>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class DriveMe;

// A breakable fan of a flying car. Once it breaks off it becomes a free body of mass 5 that
// falls away and disappears 3 s later; losing the main fan grounds the car for good.
class Fan : public Component {
 public:
  FLYCAR_COMPONENT(Fan)

  // The car's DriveMe.
  Ref<DriveMe> DM;
  // 1 marks the main fan, any other value an ordinary fan.
  std::int32_t Imain = 0;
  // 1 once the fan has broken off.
  std::int32_t Check = 0;

  // Breaks the fan off (once).
  void ItsMe();
  void DumpState(nlohmann::json& out) const override;

  // Mass of a broken-off fan, kg, and how long it stays, seconds.
  static constexpr float kMass = 5.0f;
  static constexpr double kLifetime = 3.0;
};

}  // namespace flycar
