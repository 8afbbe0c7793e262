#pragma once
#include <memory>

#include "engine/render/Texture.h"

namespace flycar::art {

// Pictures of the interface (start-up scene, menu, level display), drawn pixel by pixel once and
// shared.

// The title art: a dusk sky over two layers of city skyline with lit windows. Painted on the
// first call and kept while held: once no screen shows it, its memory goes, and a later call
// paints it again.
std::shared_ptr<const Texture> TitleArt();
// The sound button's icons: a loudspeaker with sound waves, and crossed out.
std::shared_ptr<const Texture> SoundOn();
std::shared_ptr<const Texture> SoundOff();
// A padlock (the lock badge), white on clear.
std::shared_ptr<const Texture> Padlock();
// An arrow pointing left (the reverse gear); flipped horizontally it points right (forward).
std::shared_ptr<const Texture> GearArrow();
// The booster button: an orange disc with a white flame and rim.
std::shared_ptr<const Texture> BoosterIcon();
// The fly button: a disc with a plane seen from above, white so its tint shows.
std::shared_ptr<const Texture> PlaneIcon();
// A gold coin.
std::shared_ptr<const Texture> Coin();
// One black pixel (the fade overlay).
std::shared_ptr<const Texture> Black();

}  // namespace flycar::art
