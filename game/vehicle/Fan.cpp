#include "game/vehicle/Fan.h"

#include <nlohmann/json.hpp>

#include "engine/World.h"
#include "engine/physics/RigidBody.h"
#include "game/vehicle/DriveMe.h"

namespace flycar {

void Fan::ItsMe() {
  if (Check != 0) return;
  Check = 1;
  // The fan leaves the car's compound: a body of its own at the place it broke off.
  node().SetParent(nullptr, true);
  auto& body = node().AddComponent<RigidBody>();
  body.SetMass(kMass);
  if (Imain == 1 && DM) DM->IsMainFan = true;
  world().Destroy(node(), kLifetime);
}

void Fan::DumpState(nlohmann::json& out) const {
  out["Imain"] = Imain;
  out["Check"] = Check;
}

}  // namespace flycar
