#pragma once

namespace flycar {

// The player's sound settings applied to the audio engine: the music and effects volumes
// ("MusicVolume", "EffectsVolume", percent, 100 until set) under the sound switch
// ("Flying_Game_Sound", the master switch: off silences both). A stored value that is not a
// whole number from 0 to 100 counts as 100 and is reported in the log.
void ApplySoundVolumes();

}  // namespace flycar
