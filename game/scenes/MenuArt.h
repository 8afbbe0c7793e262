#pragma once
#include <memory>

#include "engine/render/Texture.h"

namespace flycar::art {

// Pictures of the start-up scene and the menu, drawn pixel by pixel once and shared.

// The title art: a dusk sky over two layers of city skyline with lit windows.
std::shared_ptr<const Texture> TitleArt();
// The sound button's icons: a loudspeaker with sound waves, and crossed out.
std::shared_ptr<const Texture> SoundOn();
std::shared_ptr<const Texture> SoundOff();
// A padlock (the lock badge).
std::shared_ptr<const Texture> Padlock();
// A gold coin.
std::shared_ptr<const Texture> Coin();
// One black pixel (the fade overlay).
std::shared_ptr<const Texture> Black();

}  // namespace flycar::art
