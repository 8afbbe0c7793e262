#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class MeshRenderer;
class Node;

// A soft dark blob on the ground under a car, flying or not: its node (a child of the car)
// follows the car's x, z and heading and lies flat on what is below; it shrinks as the car
// climbs and is gone above `fadeHeight`. One shared mesh and material for every car.
class BlobShadow : public Component {
 public:
  FLYCAR_COMPONENT(BlobShadow)

  glm::vec2 size{2.2f, 4.6f};   // footprint on the ground (width, length), metres
  float fadeHeight = 60.0f;     // metres above the ground where the shadow has gone

  // Height of the ground under a world point, set by the scene that knows its ground
  // (null: flat ground at y = 0).
  static inline float (*groundHeight)(const glm::vec3&) = nullptr;

  // Adds a shadow node "BlobShadow" under a car.
  static BlobShadow& AddTo(Node& car, const glm::vec2& footprint);

  void Awake() override;
  void LateUpdate() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  Ref<MeshRenderer> renderer_;
  float height_ = 0.0f;  // of the car above the ground at the last frame
};

}  // namespace flycar
