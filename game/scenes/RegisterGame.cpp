#include "game/Game.h"

#include "game/scenes/GalleryScene.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/PlayerCarBuilder.h"
#include "game/scenes/SplashScene.h"
#include "game/scenes/StartupScene.h"
#include "game/startup/GameGlobals.h"
#include "game/startup/Loading.h"

#include "engine/Scenes.h"

namespace flycar {

void RegisterGame() {
  RegisterGalleryScene();
  Scenes::Register("Loading", BuildLoadingScene);
  Scenes::Register("Main", BuildMainScene);
  RegisterBlastTemplates();
  Scenes::Register("Startup", BuildStartupScene);
  Scenes::Register("Splash", BuildSplashScene);
  RegisterGameGlobals();
}

}  // namespace flycar
