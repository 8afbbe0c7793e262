/*
 * Keeps two door hinges locked from Start until the first hard contact frees them, while every
 * hard contact can also detach the part it struck.
 */
#include "game/vehicle/HeadParent.h"

#include <nlohmann/json.hpp>

#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/Joint.h"
#include "game/vehicle/ChildDestroy.h"

namespace flycar {

void HeadParent::Start() {
  IsMotionFree = false;
  SetDoors(false);
}

void HeadParent::SetDoors(bool free) {
  for (const Ref<Node>& door : {DoorLeft, DoorRight})
    if (door)
      if (auto* joint = door->GetComponent<Joint>())
        joint->SetAngularYMotion(free ? JointMotion::Free : JointMotion::Locked);
}

void HeadParent::OnContact(const Contact& contact) {
  ChildDestroy* part = nullptr;
  // Only the first point chooses the part; a contact without points still frees the doors when
  // fast enough.
  if (!contact.points.empty() && contact.points[0].thisCollider)
    part = contact.points[0].thisCollider->node().GetComponentInChildren<ChildDestroy>();
  // Exactly 10 m/s still counts as soft.
  if (glm::length(contact.relativeVelocity) <= kHardContact) return;
  if (part) part->ItsMe();
  if (!IsMotionFree) {
    SetDoors(true);
    IsMotionFree = true;
  }
}

void HeadParent::DumpState(nlohmann::json& out) const { out["IsMotionFree"] = IsMotionFree; }

}  // namespace flycar
