/*
 * Works out where an interface element lies from its anchors, pivot, sizeDelta and node transform.
 * Nothing is cached: LocalRect asks the parent for its size and ToScreen multiplies in the
 * parent's matrix, so both recurse up to a canvas root, where Ui::CanvasSize supplies the size.
 * The corners, bounds and hit test all build on these two, so drawing and pointer input agree.
 * Enabling registers the element with the world's UiSystem.
 */
#include "engine/ui/UiRect.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiSystem.h"

namespace flycar {

glm::vec2 UiRect::anchoredPosition() const { return glm::vec2(node().localPosition()); }

void UiRect::SetAnchoredPosition(const glm::vec2& p) {
  node().SetLocalPosition(glm::vec3(p, node().localPosition().z));
}

void UiRect::Stretch(float inset) {
  anchorMin = glm::vec2(0.0f);
  anchorMax = glm::vec2(1.0f);
  pivot = glm::vec2(0.5f);
  // With the anchors at the parent's edges, an inset of 10 in an 800-pixel parent gives 800 - 20 =
  // 780, centred.
  sizeDelta = glm::vec2(-2.0f * inset);
  SetAnchoredPosition(glm::vec2(0.0f));
}

void UiRect::Place(const glm::vec2& anchor, const glm::vec2& offset, const glm::vec2& size) {
  anchorMin = anchorMax = pivot = anchor;
  sizeDelta = size;
  SetAnchoredPosition(offset);
}

// Looks only at the direct parent: a node without a UiRect in between makes this element a canvas
// root.
UiRect* UiRect::ParentRect() const {
  Node* parent = node().parent();
  return parent ? parent->GetComponent<UiRect>() : nullptr;
}

namespace {
glm::vec2 ParentSize(const UiRect& r) {
  if (const UiRect* p = r.ParentRect()) return p->LocalRect().size();
  return Ui::CanvasSize();
}

// Anchor point plus anchored position: where the pivot sits in the parent's rectangle.
glm::vec2 PivotInParent(const UiRect& r, const glm::vec2& parentSize) {
  const glm::vec2 lo = r.anchorMin * parentSize;
  const glm::vec2 hi = r.anchorMax * parentSize;
  return lo + (hi - lo) * r.pivot + r.anchoredPosition();
}
}  // namespace

Rect UiRect::LocalRect() const {
  const glm::vec2 parentSize = ParentSize(*this);
  // A margin wider than the parent would give a negative size (100 - 120 = -20), so it stops at
  // zero.
  const glm::vec2 size = glm::max((anchorMax - anchorMin) * parentSize + sizeDelta, glm::vec2(0.0f));
  const glm::vec2 corner = PivotInParent(*this, parentSize) - pivot * size;
  return Rect{corner.x, corner.y, size.x, size.y};
}

glm::mat3 UiRect::ToScreen() const {
  const glm::vec2 parentSize = ParentSize(*this);
  const Rect local = LocalRect();
  const glm::vec2 pivotPoint = PivotInParent(*this, parentSize);
  const glm::quat q = node().localRotation();
  const glm::vec3 s = node().localScale();
  const glm::vec2 ax = glm::vec2(q * glm::vec3(1, 0, 0)) * s.x;
  const glm::vec2 ay = glm::vec2(q * glm::vec3(0, 1, 0)) * s.y;
  // Element space (origin at its corner) -> parent space: pivot + R·S·(p - pivot·size).
  const glm::vec2 offset = -pivot * local.size();
  glm::mat3 m(1.0f);
  m[0] = glm::vec3(ax, 0.0f);
  m[1] = glm::vec3(ay, 0.0f);
  // The translation is where the element's corner lands once it has turned and scaled about its
  // pivot.
  m[2] = glm::vec3(pivotPoint + ax * offset.x + ay * offset.y, 1.0f);
  if (const UiRect* p = ParentRect()) return p->ToScreen() * m;
  return m;
}

std::array<glm::vec2, 4> UiRect::ScreenCorners() const {
  const glm::mat3 m = ToScreen();
  const glm::vec2 size = LocalRect().size();
  auto at = [&](float x, float y) { return glm::vec2(m * glm::vec3(x, y, 1.0f)); };
  return {at(0, 0), at(size.x, 0), at(size.x, size.y), at(0, size.y)};
}

// Encloses the transformed corners, so a 100 x 100 element turned 45 degrees gives about 141 x
// 141.
Rect UiRect::ScreenRect() const {
  const auto c = ScreenCorners();
  glm::vec2 lo = c[0], hi = c[0];
  for (const auto& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

glm::vec2 UiRect::ScreenToLocal(const glm::vec2& p) const {
  const glm::mat3 m = ToScreen();
  const float det = glm::determinant(glm::mat2(m));
  // A matrix this flat has no usable inverse; the far negative point makes ContainsScreenPoint
  // fail.
  if (std::abs(det) < 1e-9f) return glm::vec2(-1e9f);  // scaled to nothing
  return glm::vec2(glm::inverse(m) * glm::vec3(p, 1.0f));
}

bool UiRect::ContainsScreenPoint(const glm::vec2& p) const {
  const glm::vec2 local = ScreenToLocal(p);
  const glm::vec2 size = LocalRect().size();
  return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.x && local.y <= size.y;
}

void UiRect::OnEnable() { UiSystem::Ensure(world()).Register(this); }
// Uses GetSystem rather than Ensure, so disabling never creates a UiSystem.
void UiRect::OnDisable() {
  if (auto* s = world().GetSystem<UiSystem>()) s->Unregister(this);
}

void UiRect::DumpState(nlohmann::json& out) const {
  const Rect r = ScreenRect();
  out["rect"] = {r.x, r.y, r.width, r.height};
}

}  // namespace flycar
