#pragma once

namespace flycar {

// First-install initialisation, run by the ad manager's single live instance at start-up:
// balance 0, car 0 unlocked, marker written, all in one write. Does nothing once the marker is
// set. Returns true when it saved the defaults; when they could not be saved car 0 is unlocked
// for this run only and the next start tries again.
bool RunFirstInstallInitialisation();

// First-run sound default, run by the menu each time it starts before it applies the sound
// setting: sound on, marker written, in one write. Does nothing once the marker is set.
// Returns true when it saved the default; when it could not, sound is on for this run and the
// next start tries again.
bool RunFirstRunSoundDefault();

}  // namespace flycar
