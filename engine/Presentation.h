#pragma once

namespace flycar {

class World;

// Adds the input, interface, animation, rendering and audio systems to a world; windowed runs
// also open the sound device (a missing device leaves the silent null backend).
void InstallPresentationSystems(World& world, bool headless, bool stats);

}  // namespace flycar
