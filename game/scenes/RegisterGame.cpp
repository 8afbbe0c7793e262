#include "game/Game.h"

#include <string_view>

#include "game/scenes/GalleryScene.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/PlayerCarBuilder.h"
#include "game/startup/Loading.h"

#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/World.h"

namespace flycar {

void RegisterGame() {
  RegisterGalleryScene();
  Scenes::Register("Loading", BuildLoadingScene);
  Scenes::Register("Main", BuildMainScene);
  RegisterBlastTemplates();
  // Until the start-up sequence exists, "Startup" hands over to the first playable scene.
  Scenes::Register("Startup", [](World&) {
    for (const char* next : {"Splash", "Main"})
      if (Scenes::IsRegistered(next)) {
        // Without the menu, store the level as the scene to load again, as its mode buttons do,
        // so the level's restart finds it.
        if (std::string_view(next) == "Main") Settings::SetString("SceneName", "Main");
        Scenes::Load(next);
        return;
      }
    Log::Info("Startup: no playable scene is registered yet");
  });
}

}  // namespace flycar
