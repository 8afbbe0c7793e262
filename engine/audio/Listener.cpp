/*
 * Hands the listener to the world's audio system on enable, adding that system if missing, and
 * withdraws it on disable without creating one.
 */
#include "engine/audio/Listener.h"

#include "engine/World.h"
#include "engine/audio/AudioSystem.h"

namespace flycar {

Listener* Listener::Active() {
  auto* w = World::CurrentOrNull();
  auto* s = w ? w->GetSystem<AudioSystem>() : nullptr;
  return s ? s->ActiveListener() : nullptr;
}

void Listener::OnEnable() { AudioSystem::Ensure(world()).ListenerOn(this); }
void Listener::OnDisable() {
  if (auto* s = world().GetSystem<AudioSystem>()) s->ListenerOff(this);
}

}  // namespace flycar
