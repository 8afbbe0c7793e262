#pragma once
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"

namespace flycar {

// On a car body: a hard contact (faster than 10 m/s) breaks off the breakable part it hit and
// frees the hinges of the car's two doors, once for the car's life.
class HeadParent : public Component {
 public:
  FLYCAR_COMPONENT(HeadParent)

  // The doors, each with a joint that holds it on the body.
  Ref<Node> DoorLeft, DoorRight;
  // The doors have been freed.
  bool IsMotionFree = false;

  // Locks the doors' hinges.
  void Start() override;
  void OnContact(const Contact& contact) override;
  void DumpState(nlohmann::json& out) const override;

  // Relative speed in m/s that a contact must exceed to break anything.
  static constexpr float kHardContact = 10.0f;

 private:
  void SetDoors(bool free);
};

}  // namespace flycar
