#include "game/level/MinimapPictures.h"

#include <algorithm>
#include <cmath>

#include "engine/render/ProceduralTexture.h"

namespace flycar {
namespace {

// A white picture whose coverage at (u, v) (0..1, v down) is `inside`, with a dark rim `edge`
// wide so it reads over any map colour.
template <class F>
std::shared_ptr<const Texture> Shape(const char* name, F coverage) {
  constexpr int kSize = 64;
  PixelCanvas c(kSize, kSize, glm::vec4(0.0f));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
      const float d = coverage(u, v);  // signed distance, negative inside, in picture units
      const float fill = std::clamp(0.5f - d * kSize, 0.0f, 1.0f);
      const float rim = std::clamp(0.5f - (d - 0.06f) * kSize, 0.0f, 1.0f);
      const float shade = fill > 0.0f ? 1.0f : 0.0f;
      c.At(x, y) = glm::vec4(glm::vec3(shade * fill), std::max(fill, rim * 0.85f));
    }
  return c.ToTexture(name, false);
}

// Signed distance to the triangle a-b-c (negative inside).
float Triangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  auto side = [&](glm::vec2 e0, glm::vec2 e1) {
    const glm::vec2 e = e1 - e0, n = glm::normalize(glm::vec2(e.y, -e.x));
    return glm::dot(p - e0, n);
  };
  return std::max({side(a, b), side(b, c), side(c, a)});
}

}  // namespace

const MinimapPictures& MinimapPictures::Get() {
  static const MinimapPictures pictures{
      Shape("minimap dot", [](float u, float v) { return std::hypot(u - 0.5f, v - 0.5f) - 0.36f; }),
      Shape("minimap arrow",
            [](float u, float v) {
              const glm::vec2 p(u, v);
              const float head = Triangle(p, {0.5f, 0.12f}, {0.78f, 0.82f}, {0.22f, 0.82f});
              const float notch = Triangle(p, {0.5f, 0.62f}, {0.8f, 0.95f}, {0.2f, 0.95f});
              return std::max(head, -notch);
            }),
      Shape("marker diamond", [](float u, float v) { return (std::abs(u - 0.5f) + std::abs(v - 0.5f)) * 0.7071f - 0.3f; }),
  };
  return pictures;
}

}  // namespace flycar
