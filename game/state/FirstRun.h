#pragma once

namespace flycar {

// First-install initialisation, run by the ad manager's single live instance at start-up:
// balance 0, car 0 unlocked, marker written. Does nothing once the marker is set.
// Returns true when it wrote the defaults.
bool RunFirstInstallInitialisation();

// First-run sound default, run by the menu each time it starts before it applies the sound
// setting: sound on, marker written. Does nothing once the marker is set.
// Returns true when it wrote the default.
bool RunFirstRunSoundDefault();

}  // namespace flycar
