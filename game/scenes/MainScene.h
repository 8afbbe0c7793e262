#pragma once
#include "game/GameOptions.h"

namespace flycar {

class World;

// Builds the level scene "Main": the camera with the level controller, the driving display and
// its panels, the three player cars, the city of road segments with checkpoints, and the skies.
void BuildMainScene(World& world, const GameOptions& options);

// Countdown start value of a level in mode 1, seconds.
inline constexpr float kLevelCountdown = 120.0f;

}  // namespace flycar
