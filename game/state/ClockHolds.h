#pragma once
#include <cstdint>

namespace flycar {

// Why the game's clock stands still (Time::Hold / Time::Release). Each owner takes and lifts
// only its own hold, so closing an ad does not restart a level the player paused, and closing
// the controls card does not restart the clock under an ad.
namespace clock_hold {

inline constexpr std::uint32_t kPlayerPause = 1u << 0;   // the level's pause panel
inline constexpr std::uint32_t kControlsCard = 1u << 1;  // the controls card
inline constexpr std::uint32_t kFullScreenAd = 1u << 2;  // an interstitial or a rewarded video
// What the start of a scene, restart and home lift: everything but an ad still on screen.
inline constexpr std::uint32_t kScene = kPlayerPause | kControlsCard;

}  // namespace clock_hold
}  // namespace flycar
