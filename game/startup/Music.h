#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"

namespace flycar::music {

// The menu and driving music: eight bars in A minor at 112 beats a minute with drums, bass,
// chords and a lead melody. Notes that ring past the end are folded back onto the start, so the
// clip loops without a seam. Shared; its samples are made only when a sound device plays it.
std::shared_ptr<const AudioClip> BackgroundLoop();

// Beats a minute and bars of the loop.
inline constexpr float kTempo = 112.0f;
inline constexpr int kBars = 8;

}  // namespace flycar::music
