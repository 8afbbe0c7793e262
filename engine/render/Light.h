#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

// The scene's sun: a directional light shining along its node's forward axis, with the ambient
// light that fills the shadows. The first enabled Light on an active node is used.
class Light : public Component {
 public:
  FLYCAR_COMPONENT(Light)

  glm::vec3 color{1.0f, 0.96f, 0.9f};     // direct light colour
  float intensity = 1.0f;                  // scales the direct light
  glm::vec3 ambient{0.35f, 0.38f, 0.45f};  // light from everywhere

  static Light* Main();
  // Direction the light travels in the world.
  glm::vec3 Direction() const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace flycar
