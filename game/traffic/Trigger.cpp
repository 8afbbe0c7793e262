/*
 * Hides the car group at start, then shows it when a Player-tagged collider enters and hides it
 * when one leaves.
 */
#include "game/traffic/Trigger.h"

#include "engine/physics/Collider.h"

namespace flycar {

void Trigger::Start() {
  if (AICars) AICars->SetActive(false);
}

void Trigger::OnTriggerEnter(Collider& other) {
  if (AICars && other.node().CompareTag("Player")) AICars->SetActive(true);
}

void Trigger::OnTriggerExit(Collider& other) {
  if (AICars && other.node().CompareTag("Player")) AICars->SetActive(false);
}

}  // namespace flycar
