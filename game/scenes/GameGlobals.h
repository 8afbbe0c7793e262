#pragma once

namespace flycar {

// Adds the game's single instances to the "globals" of state dumps: the analytics manager with
// its SDK flag and counters, the cross-promotion catalogue (entries and the chosen game), and the
// background audio with its music, and the ad manager (flags, reward, what the ad SDK shows or
// has ready, the promotion fields).
void RegisterGameGlobals();

}  // namespace flycar
