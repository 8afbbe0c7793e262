#include "game/Game.h"

#include "game/scenes/GalleryScene.h"
#include "game/scenes/GameGlobals.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/PlayerCarBuilder.h"
#include "game/scenes/SplashScene.h"
#include "game/scenes/StartupScene.h"
#include "game/startup/Loading.h"
#include "game/startup/Music.h"

#include "engine/Scenes.h"

namespace flycar {

void RegisterGame(const GameOptions& options) {
  music::Prepare();  // made while the window opens
  RegisterGalleryScene();
  Scenes::Register("Loading", BuildLoadingScene);
  Scenes::Register("Main", [options](World& world) { BuildMainScene(world, options); });
  RegisterBlastTemplates();
  Scenes::Register("Startup", BuildStartupScene);
  Scenes::Register("Splash", BuildSplashScene);
  RegisterGameGlobals();
}

}  // namespace flycar
