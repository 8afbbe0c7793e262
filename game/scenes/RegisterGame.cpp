#include "game/Game.h"

#include "game/scenes/CityBuilder.h"
#include "game/scenes/GalleryScene.h"
#include "game/scenes/GameGlobals.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/PlayerCarBuilder.h"
#include "game/scenes/SplashScene.h"
#include "game/scenes/StartupScene.h"
#include "game/startup/Loading.h"
#include "game/ui/Language.h"
#include "game/ui/SettingsPanel.h"

#include "engine/Scenes.h"

namespace flycar {

void RegisterGame(const GameOptions& options) {
  RegisterGalleryScene();
  // The first scene built picks the interface's language: by then the settings store is open.
  auto speaking = [options](auto build) {
    return [options, build](World& world) {
      static bool chosen = false;
      // The level's districts are made on workers from the first scene on, so they are ready
      // when the level first builds. Not before the window is open: the windowing library may
      // fork while it starts (a D-Bus launch), and a child forked while workers allocate can
      // hang in a sanitizer build's allocator before it runs its program.
      city::PrepareDistricts();
      if (options.playerLanguage && !chosen) {
        chosen = true;
        ApplyLanguage(options.language);
        SettingsPanel::ApplyStored();  // frame cap, vsync, interface scale
      }
      build(world);
    };
  };
  Scenes::Register("Loading", speaking(BuildLoadingScene));
  Scenes::Register("Main", speaking([options](World& world) { BuildMainScene(world, options); }));
  RegisterBlastTemplates();
  Scenes::Register("Startup", speaking(BuildStartupScene));
  Scenes::Register("Splash", speaking(BuildSplashScene));
  RegisterGameGlobals();
}

}  // namespace flycar
