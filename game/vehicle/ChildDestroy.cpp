/*
 * Swaps a car part for a loose copy at the same position and rotation; calls of ItsMe after the
 * first do nothing.
 */
#include "game/vehicle/ChildDestroy.h"

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/World.h"

namespace flycar {

void ChildDestroy::ItsMe() {
  if (broken_) return;
  broken_ = true;
  Instantiate(MyPrefab, node().position(), node().rotation());
  world().Destroy(node());
}

void ChildDestroy::DumpState(nlohmann::json& out) const { out["MyPrefab"] = MyPrefab; }

}  // namespace flycar
