#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

// Switches the city between its day and night looks when the sky changes: a starry sky is
// night: the sun dims to moonlight, and the windows, lamps and car lights glow (the looks
// registered with the city).
class NightLights : public Component {
 public:
  FLYCAR_COMPONENT(NightLights)

  void Start() override;
  void LateUpdate() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  const void* sky_ = nullptr;  // the sky of the last check
  bool haveDay_ = false;       // the sun's day light below has been read
  glm::vec3 dayColor_{1.0f}, dayAmbient_{0.0f};
  float dayIntensity_ = 1.0f;
};

}  // namespace flycar
