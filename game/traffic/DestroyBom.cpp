/*
 * Schedules its own node's removal as soon as it awakes.
 */
#include "game/traffic/DestroyBom.h"

#include "engine/Node.h"
#include "engine/World.h"

namespace flycar {

void DestroyBom::Awake() { world().Destroy(node(), kLifetime); }

}  // namespace flycar
