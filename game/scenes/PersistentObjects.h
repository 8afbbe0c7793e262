#pragma once

namespace flycar {

class World;

// The single instances that live for the whole run. Each scene that may come first builds them;
// a copy arriving with a later scene removes itself when it is created.

// "ForAdd": the ad manager (its creation writes the first-install defaults).
void BuildAdManagerObject(World& world);
// "ForSound": the background audio with its music, click and chime sources, and the listener
// the menu hears with.
void BuildSoundObject(World& world);
// "AnalyticsManager": the analytics manager holding the catalogue asset.
void BuildAnalyticsObject(World& world);

}  // namespace flycar
