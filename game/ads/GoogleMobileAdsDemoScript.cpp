#include "game/ads/GoogleMobileAdsDemoScript.h"

#include "engine/World.h"
#include "game/startup/FirstRun.h"

namespace flycar {

void GoogleMobileAdsDemoScript::Awake() {
  if (Instance.get() == this) return;
  if (Instance) {
    world().Destroy(node());
    return;
  }
  Instance = this;
  world().KeepAcrossScenes(node().root());
  RunFirstInstallInitialisation();
}

void GoogleMobileAdsDemoScript::OnDestroy() {
  if (Instance.get() == this) Instance = nullptr;
}

void GoogleMobileAdsDemoScript::ResetForTests() {
  Instance = nullptr;
  Crashed = TimeOut = FuelOver = false;
}

}  // namespace flycar
