#pragma once
#include <string>

#include "engine/Component.h"

namespace flycar {

// On a breakable part of a car (bumper, mirror, spoiler, light): replaces the part with a
// loose copy made from its object template.
class ChildDestroy : public Component {
 public:
  FLYCAR_COMPONENT(ChildDestroy)

  // Object template of the loose part.
  std::string MyPrefab;

  // Breaks the part off: the loose copy where the part was, the part itself removed.
  void ItsMe();
  void DumpState(nlohmann::json& out) const override;

 private:
  // A part breaks once, even when two contacts reach it before its removal at the frame's end.
  bool broken_ = false;
};

}  // namespace flycar
