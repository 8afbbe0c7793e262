/*
 * Follows the current sky by comparing its pointer on every LateUpdate, so a frame with an
 * unchanged sky costs one comparison. Start runs the same check at once. The sky's stars flag
 * alone picks night or day.
 */
#include "game/scenes/CityLook.h"

#include <nlohmann/json.hpp>

#include "engine/render/Light.h"
#include "engine/render/Render.h"
#include "game/models/CityTextures.h"
#include "game/scenes/BlobShadow.h"
#include "game/scenes/CityBuilder.h"

namespace flycar {

void CityLook::Awake() { BlobShadow::groundHeight = city::GroundHeightAt; }

void CityLook::OnDestroy() {
  // Clears the hook only if it is still this one, so a function set by other code stays.
  if (BlobShadow::groundHeight == &city::GroundHeightAt) BlobShadow::groundHeight = nullptr;
  city::SetNight(false);  // the next scene starts with the day looks (the menu's cars)
}

void CityLook::Start() { LateUpdate(); }

void CityLook::LateUpdate() {
  const auto& sky = Render::Sky();
  if (sky.get() == sky_) return;
  sky_ = sky.get();
  city::SetNight(sky->stars);
  city::StartPaintingFacades(sky->stars);
  Light* sun = Light::Main();
  if (!sun) return;
  // The light is read once, before the first overwrite below; read later, the moonlight could be
  // kept as the day's values.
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

void CityLook::DumpState(nlohmann::json& out) const { out["night"] = city::IsNight(); }

}  // namespace flycar
