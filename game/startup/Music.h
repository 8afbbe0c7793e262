#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"

namespace flycar::music {

// The menu and driving music: eight bars in A minor at 112 beats a minute with drums, bass,
// chords and a lead melody. Notes that ring past the end are folded back onto the start, so the
// clip loops without a seam. Made once and shared.
std::shared_ptr<const AudioClip> BackgroundLoop();
// Starts making the loop on a worker thread, so it is ready when the first scene wants it.
void Prepare();

// Beats a minute and bars of the loop.
inline constexpr float kTempo = 112.0f;
inline constexpr int kBars = 8;

}  // namespace flycar::music
