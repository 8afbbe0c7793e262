#pragma once

namespace flycar {

// Registers the game's scenes and object templates with the engine. Called once at start.
void RegisterGame();

}  // namespace flycar
