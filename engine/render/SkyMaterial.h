#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace flycar {

// A sky: a gradient from the ground colour below the horizon through the horizon colour to the
// zenith, a sun disc in a direction, and optional stars. Render::SetSky makes one the scene's sky.
struct SkyMaterial {
  std::string name;                                     // shown in logs and state dumps
  glm::vec3 zenith{0.25f, 0.45f, 0.85f};                // straight up
  glm::vec3 horizon{0.75f, 0.85f, 0.95f};               // at eye level
  glm::vec3 ground{0.35f, 0.35f, 0.38f};                // below the horizon
  glm::vec3 sunDirection{0.3f, 0.6f, 0.4f};             // towards the sun (normalised when used)
  glm::vec3 sunColor{1.0f, 0.95f, 0.8f};                // disc colour
  float sunSize = 0.03f;                                // angular radius, radians
  bool stars = false;                                   // a field of stars above the horizon
};

}  // namespace flycar
