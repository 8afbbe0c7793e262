#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"

namespace flycar {

// How a surface looks: base colour (times the texture and the vertex colours), optional
// texture, emissive colour added after lighting (lamps, jets, windows at night).
struct Material {
  glm::vec4 color{1.0f};                  // base colour; alpha below 1 draws blended
  std::shared_ptr<const Texture> texture;  // optional
  glm::vec3 emissive{0.0f};               // light of its own
  bool lit = true;                         // false: colour only, no sun or fog shading
  bool twoSided = false;                   // both faces drawn (flat rings seen from either side)

  static std::shared_ptr<Material> Make(const glm::vec4& color, const glm::vec3& emissive = glm::vec3(0.0f)) {
    auto m = std::make_shared<Material>();
    m->color = color;
    m->emissive = emissive;
    return m;
  }
};

// The material drawn from both faces.
inline std::shared_ptr<Material> TwoSided(std::shared_ptr<Material> m) {
  m->twoSided = true;
  return m;
}

}  // namespace flycar
