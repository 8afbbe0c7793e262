#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

// The city's look while its scene lasts: switches between the day and night looks when the sky
// changes (a starry sky is night: the sun dims to moonlight, and the windows, lamps and car
// lights glow), and lays blob shadows on its streets, pavements and roofs.
class CityLook : public Component {
 public:
  FLYCAR_COMPONENT(CityLook)

  void Awake() override;
  void OnDestroy() override;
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
