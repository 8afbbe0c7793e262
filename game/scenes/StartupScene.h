#pragma once

namespace flycar {

class World;

// The first scene: the ad manager, the background audio and the analytics manager (all kept
// for the run), the title art with the loading label and the no-internet panel, the start-up
// sequence and the fade from full cover.
void BuildStartupScene(World& world);

}  // namespace flycar
