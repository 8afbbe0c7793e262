#include "game/ui/BTScale.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"

namespace flycar {
namespace {
float gPlayerScale = 1.0f;
}  // namespace

float BTScale::PlayerScale() { return gPlayerScale; }
void BTScale::SetPlayerScale(float scale) { gPlayerScale = std::clamp(scale, 0.75f, 1.5f); }

float BTScale::Factor(const UiRect& reference) {
  const Rect r = reference.ScreenRect();
  return std::min(r.width / kDesignWidth, r.height / kDesignHeight);
}

void BTScale::Update() {
  if (!parentsize) return;
  auto* rect = node().GetComponent<UiRect>();
  if (!rect) return;
  const float k = Factor(*parentsize) * (playerScaled ? gPlayerScale : 1.0f);
  rect->sizeDelta = {k * realwidth, k * realheight};
}

void PixelScale::Apply(float k) {
  if (realfontsize > 0.0f)
    if (auto* label = node().GetComponent<Label>()) label->fontSize = std::max(1.0f, k * realfontsize);
  if (auto* panel = node().GetComponent<Panel>()) {
    panel->cornerRadius = k * realcornerradius;
    panel->borderWidth = k * realborderwidth;
  }
}

void PixelScale::Update() {
  if (parentsize) Apply(BTScale::Factor(*parentsize) * gPlayerScale);
}

}  // namespace flycar
