#pragma once
#include <glm/glm.hpp>

namespace flycar {

// Colours are RGBA in 0..1. Rgba() takes 0..255 channels, as design values are often written.
inline glm::vec4 Rgba(int r, int g, int b, int a = 255) {
  return glm::vec4(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)) / 255.0f;
}

namespace colors {
inline constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 kClear{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace colors

}  // namespace flycar
