#pragma once

namespace flycar {

class World;

// The menu scene "Splash": the car showcase on turntables, the title screen, the car selection
// and the mode selection, with the menu controller, its keyboard and gamepad controls and the
// fade in. It carries its own copies of "ForAdd" and "ForSound" (they remove themselves when the
// run's instances exist), so the menu also works as the first scene.
void BuildSplashScene(World& world);

}  // namespace flycar
