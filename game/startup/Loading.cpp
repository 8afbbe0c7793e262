#include "game/startup/Loading.h"

#include <string>

#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "game/startup/SettingsKeys.h"

namespace flycar {

void Loading::Start() {
  const std::string next = Settings::GetString(keys::SceneName);
  if (next.empty()) {
    Log::Error("Loading: no scene name is stored under \"{}\"; staying on the loading scene", keys::SceneName);
    return;
  }
  Scenes::Load(next);  // an unknown name is reported by the engine and changes nothing
}

void BuildLoadingScene(World& world) {
  Node& root = world.CreateNode("Loading");
  root.AddComponent<Loading>();
}

}  // namespace flycar
