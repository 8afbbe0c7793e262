#include "game/level/CheckPointScript.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "game/level/PlayArea.h"
#include "game/startup/BGSound.h"

namespace flycar {

void CheckPointScript::Start() {
  PA = world().FindComponent<PlayArea>();
  forSound = world().Find("ForSound");
  if (!PA) Log::Warning("CheckPointScript: checkpoint '{}' found no level controller; passes pay nothing", node().name());
}

void CheckPointScript::OnTriggerEnter(Collider& other) {
  if (!other.node().CompareTag("Player")) return;
  // The checkpoint chime belongs to the background audio on "ForSound"; without it the pass is silent.
  if (forSound)
    if (auto* bg = forSound->GetComponent<BGSound>()) bg->CheckPoinPlay();
  if (PA) PA->UpdateScore();
  Schedule("ReSpawn", kRespawnDelay, [this] { ReSpawn(); });
  if (CP) CP->SetActive(false);
}

void CheckPointScript::ReSpawn() {
  if (marker) marker->SetActive(true);
  if (CP) CP->SetActive(true);
}

}  // namespace flycar
