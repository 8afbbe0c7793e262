/*
 * Rewrites an element's pixel sizes every frame as a shared factor times stored design values,
 * never from the current sizes, so repeated updates do not compound.
 */
#include "game/ui/BTScale.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "game/ui/DesignScale.h"

namespace flycar {

float BTScale::Factor(const UiRect& reference) {
  // A layout's own scale comes first because it may have been shrunk to fit.
  if (const auto* layout = reference.node().GetComponent<DesignScale>()) return layout->scale();
  return DesignScale::Asked(reference);
}

void BTScale::Update() {
  if (!parentsize) return;
  auto* rect = node().GetComponent<UiRect>();
  if (!rect) return;
  const float k = Factor(*parentsize);
  rect->sizeDelta = {k * realwidth, k * realheight};
}

void PixelScale::Apply(float k) {
  // The floor of 1 holds at tiny scales: 0.05 × 12 would give 0.6.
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
