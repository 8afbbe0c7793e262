#include "game/ui/BTScale.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"

namespace flycar {

float BTScale::Factor(const UiRect& reference) {
  const Rect r = reference.ScreenRect();
  return std::min(r.width / kDesignWidth, r.height / kDesignHeight);
}

void BTScale::Update() {
  if (!parentsize) return;
  auto* rect = node().GetComponent<UiRect>();
  if (!rect) return;
  const float k = Factor(*parentsize);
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
  if (parentsize) Apply(BTScale::Factor(*parentsize));
}

}  // namespace flycar
