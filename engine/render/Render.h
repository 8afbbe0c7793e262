#pragma once
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/render/SkyMaterial.h"

namespace flycar {

// Scene-wide look (sky, fog) and the renderer's figures of the last frame.
class Render {
 public:
  // Makes the material the scene's sky from the next drawn frame on (null: the default sky).
  static void SetSky(std::shared_ptr<const SkyMaterial> sky);
  static const std::shared_ptr<const SkyMaterial>& Sky();

  // Linear distance fog towards the horizon colour of the sky, from fogStart to fogEnd metres.
  static inline bool fog = true;
  static inline float fogStart = 150.0f;
  static inline float fogEnd = 700.0f;

  // Figures of the last rendered frame (zero in headless runs).
  struct Stats {
    float frameMilliseconds = 0.0f;
    int drawCalls = 0;
    std::uint64_t triangles = 0;
    int culled = 0;  // mesh copies not drawn: out of view, specks, small things past the fog
    int interfaceDrawCalls = 0;  // of the interface and immediate-mode passes (not in drawCalls)
    // Of the frame before (windowed runs): its own work, and the wait for the swap to show it.
    float workMilliseconds = 0.0f;
    float swapMilliseconds = 0.0f;
  };
  static const Stats& LastStats();

  // Whether frames are drawn (a window exists); false in headless runs.
  static bool HasWindow();
};

}  // namespace flycar
