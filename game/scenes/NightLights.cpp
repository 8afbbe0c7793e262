/*
 * Compares the sky in use with the last one seen on every late update and, only when it has
 * changed, passes its star flag to the city and relights the main light.
 */
#include "game/scenes/NightLights.h"

#include <nlohmann/json.hpp>

#include "engine/render/Light.h"
#include "engine/render/Render.h"
#include "game/scenes/CityTextures.h"

namespace flycar {

void NightLights::Start() { LateUpdate(); }

void NightLights::LateUpdate() {
  const auto& sky = Render::Sky();
  if (sky.get() == sky_) return;
  sky_ = sky.get();
  city::SetNight(sky->stars);
  Light* sun = Light::Main();
  if (!sun) return;
  // Read once, before the first overwrite, so that a return to day restores the original light and
  // not the moonlight values.
  if (!haveDay_) {
    dayColor_ = sun->color;
    dayIntensity_ = sun->intensity;
    dayAmbient_ = sun->ambient;
    haveDay_ = true;
  }
  sun->color = sky->stars ? glm::vec3(0.55f, 0.62f, 0.85f) : dayColor_;
  sun->intensity = sky->stars ? 0.35f : dayIntensity_;
  sun->ambient = sky->stars ? glm::vec3(0.16f, 0.18f, 0.26f) : dayAmbient_;
}

void NightLights::DumpState(nlohmann::json& out) const { out["night"] = city::IsNight(); }

}  // namespace flycar
