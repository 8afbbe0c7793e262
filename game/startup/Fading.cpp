/*
 * Redraws a full-screen texture on each GUI pass, its opacity moving in the current direction
 * until it reaches 0 or 1.
 */
#include "game/startup/Fading.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Time.h"
#include "engine/ui/Gui.h"

namespace flycar {

void Fading::Start() { fadeDir = -1.0f; }

float Fading::BeginFade(float direction) {
  fadeDir = direction;
  return fadeSpeed;
}

void Fading::EndFade() { fadeDir = 1.0f; }

void Fading::OnGui(Gui& gui) {
  // At the default speed of 0.8 a full fade takes 1 / 0.8 = 1.25 seconds.
  alpha = std::clamp(alpha + fadeDir * fadeSpeed * Time::unscaledDelta, 0.0f, 1.0f);
  gui.color.a = alpha;
  gui.depth = drawDepth;
  gui.DrawTexture(Rect{0.0f, 0.0f, gui.ScreenWidth(), gui.ScreenHeight()}, fadeOutTexture);
}

void Fading::DumpState(nlohmann::json& out) const {
  out["alpha"] = alpha;
  out["fadeDir"] = fadeDir;
}

}  // namespace flycar
