#pragma once
#include "game/GameOptions.h"

namespace flycar {

// Registers the game's scenes and object templates with the engine. Called once at start; called
// again, it registers the scenes anew with the new options (tests and benchmarks do).
void RegisterGame(const GameOptions& options = {});

}  // namespace flycar
