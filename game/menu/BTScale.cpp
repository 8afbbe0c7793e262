/*
 * Scales a box or a text each frame by the size of a reference rectangle relative to the design
 * size.
 */
#include "game/menu/BTScale.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/Label.h"

namespace flycar {

float BTScale::Factor(const UiRect& reference) {
  const Rect r = reference.ScreenRect();
  // The smaller ratio wins: with 1.5 across and 1.2 down the factor is 1.2, so the design area
  // fits both ways.
  return std::min(r.width / kDesignWidth, r.height / kDesignHeight);
}

void BTScale::Update() {
  if (!parentsize) return;
  auto* rect = node().GetComponent<UiRect>();
  if (!rect) return;
  const float k = Factor(*parentsize);
  rect->sizeDelta = {k * realwidth, k * realheight};
}

void TextScale::Update() {
  if (!parentsize) return;
  if (auto* label = node().GetComponent<Label>()) label->fontSize = std::max(1.0f, BTScale::Factor(*parentsize) * realfontsize);
}

}  // namespace flycar
