#include "game/models/MenuArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/ProceduralTexture.h"

namespace flycar::art {
namespace {

// A canvas painted by `paint(u, v)` (0..1 from the bottom-left), which gives each pixel's colour.
template <class F>
RgbaCanvas PaintCanvas(int width, int height, F paint) {
  RgbaCanvas canvas(width, height, glm::vec4(0.0f));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) canvas.Set(x, y, paint((x + 0.5f) / width, 1.0f - (y + 0.5f) / height));
  return canvas;
}

// A picture painted as above.
template <class F>
std::shared_ptr<const Texture> Paint(const char* name, int width, int height, F paint) {
  return PaintCanvas(width, height, paint).ToTexture(name, false);
}

// A white icon on clear of 64 pixels: `inside(u, v)` decides which pixels are opaque.
template <class F>
std::shared_ptr<const Texture> Glyph(const char* name, F inside) {
  return Paint(name, 64, 64, [&](float u, float v) { return inside(u, v) ? glm::vec4(1.0f) : glm::vec4(0.0f); });
}

// A round button picture of 96 pixels: `paint(u, v, r)` gives the colour of each pixel inside the
// disc (u and v from the centre, y up; r the distance from the centre); outside stays clear.
template <class F>
std::shared_ptr<const Texture> DiscPicture(const char* name, F paint) {
  return Paint(name, 96, 96, [&](float u, float v) {
    const float x = u - 0.5f, y = v - 0.5f;
    const float r = std::sqrt(x * x + y * y);
    if (r > 0.5f) return glm::vec4(0.0f);
    return glm::vec4(glm::vec3(paint(x, y, r)) / 255.0f, 1.0f);
  });
}

// A small deterministic hash in 0..1.
float Hash(int a, int b) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 374761393u + static_cast<std::uint32_t>(b) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// The loudspeaker of the sound icons, white on clear; `waves` adds arcs, else a cross.
bool Speaker(float u, float v, bool waves) {
  const float x = u - 0.5f, y = v - 0.5f;
  const bool box = x > -0.34f && x < -0.18f && std::abs(y) < 0.1f;
  const bool cone = x >= -0.18f && x < 0.02f && std::abs(y) < 0.1f + (x + 0.18f) * 1.1f;
  if (box || cone) return true;
  if (waves) {
    const float r = std::hypot(x - 0.0f, y);
    const bool right = x > 0.06f && std::abs(y) < x * 1.3f;
    return right && ((r > 0.12f && r < 0.17f) || (r > 0.24f && r < 0.29f));
  }
  const float cx = x - 0.2f;
  const bool cross = std::abs(cx) < 0.14f && std::abs(y) < 0.14f &&
                     (std::abs(cx - y) < 0.045f || std::abs(cx + y) < 0.045f);
  return cross;
}

RgbaCanvas PaintTitleArt() {
  return PaintCanvas(512, 300, [](float u, float v) {
    // Sky from warm orange at the horizon to deep blue, with a low sun.
    const glm::vec3 top(0.06f, 0.08f, 0.24f), mid(0.35f, 0.22f, 0.45f), low(1.0f, 0.55f, 0.25f);
    glm::vec3 c = v > 0.55f ? glm::mix(mid, top, (v - 0.55f) / 0.45f) : glm::mix(low, mid, std::max(0.0f, v - 0.2f) / 0.35f);
    const float sun = std::hypot((u - 0.72f) * 1.7f, v - 0.3f);
    c = glm::mix(c, glm::vec3(1.0f, 0.85f, 0.55f), std::clamp((0.09f - sun) * 40.0f, 0.0f, 1.0f));
    // Two skylines: far in violet, near in dark blue with lit windows.
    for (int layer = 0; layer < 2; ++layer) {
      const float width = layer == 0 ? 0.035f : 0.06f;
      const int column = static_cast<int>(u / width);
      const float height = (layer == 0 ? 0.25f : 0.12f) + Hash(column, layer) * (layer == 0 ? 0.22f : 0.26f);
      if (v < height && std::fmod(u, width) > width * 0.08f) {
        c = layer == 0 ? glm::vec3(0.22f, 0.16f, 0.32f) : glm::vec3(0.06f, 0.07f, 0.14f);
        if (layer == 1) {
          const int wx = static_cast<int>(std::fmod(u, width) / width * 4.0f);
          const int wy = static_cast<int>(v * 90.0f);
          const bool window = std::fmod(u * 4.0f / width, 1.0f) > 0.35f && std::fmod(v * 90.0f, 1.0f) > 0.45f;
          if (window && v < height - 0.015f && Hash(column * 7 + wx, wy) > 0.55f) c = glm::vec3(1.0f, 0.82f, 0.45f);
        }
      }
    }
    return glm::vec4(c, 1.0f);
  });
}

}  // namespace

std::shared_ptr<const Texture> TitleArt() {
  // Painted when a screen first asks and held by the screens that show it only: a run that never
  // shows it never paints it, and its memory goes with the last screen, before a level builds.
  // Asked for again after that, it is painted again.
  static std::weak_ptr<const Texture> shown;
  if (auto picture = shown.lock()) return picture;
  std::shared_ptr<const Texture> picture = PaintTitleArt().ToTexture("title art", false);
  shown = picture;
  return picture;
}

std::shared_ptr<const Texture> SoundOn() {
  static const auto picture = Paint("sound on", 64, 64, [](float u, float v) {
    return Speaker(u, v, true) ? glm::vec4(1.0f) : glm::vec4(0.0f);
  });
  return picture;
}

std::shared_ptr<const Texture> SoundOff() {
  static const auto picture = Paint("sound off", 64, 64, [](float u, float v) {
    return Speaker(u, v, false) ? glm::vec4(1.0f) : glm::vec4(0.0f);
  });
  return picture;
}

std::shared_ptr<const Texture> Padlock() {
  static const auto picture = Glyph("padlock", [](float u, float v) {
    const bool body = u > 0.2f && u < 0.8f && v > 0.1f && v < 0.55f;
    const float r = std::hypot(u - 0.5f, v - 0.55f);
    const bool shackle = v >= 0.55f && r > 0.17f && r < 0.26f;
    const bool keyhole = std::abs(u - 0.5f) < 0.05f && v > 0.22f && v < 0.42f;
    return (body && !keyhole) || shackle;
  });
  return picture;
}

std::shared_ptr<const Texture> GearArrow() {
  static const auto arrow = Glyph("gear arrow", [](float u, float v) {
    const float dy = std::abs(v - 0.5f);
    return (u > 0.45f && u < 0.9f && dy < 0.12f) || (u >= 0.1f && u <= 0.5f && dy < (u - 0.1f) * 0.9f);
  });
  return arrow;
}

std::shared_ptr<const Texture> BoosterIcon() {
  static const auto picture = DiscPicture("booster", [](float u, float v, float r) {
    const float flameHalf = 0.16f * (1.0f - (v + 0.3f) / 0.6f) * std::min(1.0f, (v + 0.32f) * 6.0f);
    const bool flame = v > -0.3f && v < 0.3f && std::abs(u) < flameHalf + 0.02f;
    return flame || r > 0.44f ? glm::u8vec3(255) : glm::u8vec3(255, 120, 20);
  });
  return picture;
}

std::shared_ptr<const Texture> PlaneIcon() {
  static const auto picture = DiscPicture("plane", [](float u, float v, float r) {
    const bool fuselage = std::abs(u) < 0.05f && v > -0.3f && v < 0.32f;
    const bool wings = std::abs(v - 0.02f + std::abs(u) * 0.35f) < 0.05f && std::abs(u) < 0.33f;
    const bool tail = std::abs(v + 0.25f) < 0.035f && std::abs(u) < 0.13f;
    if (fuselage || wings || tail) return glm::u8vec3(40);
    return glm::u8vec3(r > 0.44f ? 255 : 230);
  });
  return picture;
}

std::shared_ptr<const Texture> Coin() {
  static const auto picture = Paint("coin", 64, 64, [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    if (r > 0.48f) return glm::vec4(0.0f);
    const bool rim = r > 0.38f;
    const bool mark = std::abs(u - 0.5f) < 0.06f && std::abs(v - 0.5f) < 0.2f;
    return rim || mark ? glm::vec4(0.85f, 0.6f, 0.05f, 1.0f) : glm::vec4(1.0f, 0.83f, 0.15f, 1.0f);
  });
  return picture;
}

std::shared_ptr<const Texture> Black() {
  static const auto picture = Texture::FromPixels(1, 1, {0, 0, 0, 255}, "black");
  return picture;
}

}  // namespace flycar::art
