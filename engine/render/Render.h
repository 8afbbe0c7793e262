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
    int culled = 0;  // mesh copies not drawn: out of view, specks, things wholly past the fog
    int interfaceDrawCalls = 0;  // of the interface and immediate-mode passes (not in drawCalls)
    // Fragments that passed the depth test (and so were shaded) in the 3D view, and the view's
    // own size (the window's at the preset's render scale); counted only while
    // countShadedPixels is on.
    std::uint64_t shadedPixels = 0;
    int viewWidth = 0, viewHeight = 0;
    // Of the frame before (windowed runs): its own work, and the wait for the swap to show it.
    float workMilliseconds = 0.0f;
    float swapMilliseconds = 0.0f;
  };
  static const Stats& LastStats();
  // Benchmarks: count the shaded pixels of each frame (a query read back at once, so the frame
  // waits for the rasteriser; off in the game).
  static inline bool countShadedPixels = false;

  // Set by the interface each frame before drawing: an opaque picture or panel covers the whole
  // window, so the 3D view would not be seen and is not drawn (the title screen's art, a
  // full-screen ad).
  static inline bool viewCovered = false;

  // Whether frames are drawn (a window exists); false in headless runs.
  static bool HasWindow();
};

}  // namespace flycar
