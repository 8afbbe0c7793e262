#pragma once
#include "engine/ui/TextStyle.h"

namespace flycar::ad_text {

// The texts of the ad overlays, in one place: sizes in pixels, the interface's outlined style.
inline TextStyle BannerTitle() { return TextStyle::Outlined(15.0f); }
inline TextStyle Title() { return TextStyle::Outlined(28.0f); }
inline TextStyle CloseCross() { return TextStyle::Outlined(28.0f); }
inline TextStyle CloseTimer() { return TextStyle::Outlined(26.0f); }
inline TextStyle Countdown() { return TextStyle::Outlined(26.0f); }
// The "Ad" mark: dark text on the yellow badge, 0.7 of the badge's height.
inline TextStyle Badge(float badgeHeight) { return TextStyle::Plain(badgeHeight * 0.7f, glm::vec4(0.1f, 0.1f, 0.1f, 1.0f)); }

}  // namespace flycar::ad_text
