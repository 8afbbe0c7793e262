#include "game/ui/DesignScale.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/render/Window.h"
#include "engine/ui/Ui.h"

namespace flycar {
namespace {

constexpr glm::vec2 kDesign{Ui::kDesignWidth, Ui::kDesignHeight};

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.max().x && b.x < a.max().x && a.y < b.max().y && b.y < a.max().y;
}

// Which edge a design coordinate keeps to: 0 the low one, 1 the high one, 0.5 the middle.
float Edge(float at, float span) { return at < span / 3.0f ? 0.0f : at > span * 2.0f / 3.0f ? 1.0f : 0.5f; }

}  // namespace

float DesignScale::Asked(const UiRect& reference) {
  return Ui::FitScale(reference.ScreenRect().size()) * Window::InterfaceScale();
}

Rect DesignScale::BannerStrip(glm::vec2 canvas) {
  return Rect{(canvas.x - kBannerSize.x) / 2.0f, 0.0f, kBannerSize.x, kBannerSize.y};
}

void DesignScale::AddElement(DesignScale& element) {
  element.kind = Kind::Element;
  element.screen = Ref<DesignScale>(*this);
  elements_.push_back(Ref<DesignScale>(element));
}

void DesignScale::Update() { Apply(); }

void DesignScale::Apply() {
  if (!reference || kind == Kind::Element) return;  // an element is placed by its screen
  const glm::vec2 canvas = reference->ScreenRect().size();
  const float asked = Asked(*reference);
  if (kind == Kind::Screen) {
    scale_ = asked;
    PlaceElements(canvas);
    return;
  }
  auto* rect = node().GetComponent<UiRect>();
  if (!rect || size.x <= 0.0f || size.y <= 0.0f) return;
  const float strip = clearBanner ? kBannerSize.y + kMargin : 0.0f;
  const glm::vec2 room = canvas - glm::vec2(2.0f * kMargin, 2.0f * kMargin + strip);
  scale_ = std::max(0.01f, std::min({asked, room.x / size.x, room.y / size.y}));
  rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
  rect->sizeDelta = scale_ * size;
  rect->SetAnchoredPosition({0.0f, strip / 2.0f});  // the middle of the room above the strip
}

void DesignScale::PlaceElements(glm::vec2 canvas) {
  // Where each element's edge puts it, shrunk to the window and kept inside it.
  for (const Ref<DesignScale>& e : elements_) {
    if (!e || e->size.x <= 0.0f || e->size.y <= 0.0f) continue;
    auto* rect = e->node().GetComponent<UiRect>();
    if (!rect) continue;
    const bool own = e->hasNarrowPlace && canvas.x < e->narrowBelow * canvas.y;
    const glm::vec2 anchor = own ? e->narrowAnchor : glm::vec2(Edge(e->center.x, kDesign.x), Edge(e->center.y, kDesign.y));
    const glm::vec2 room = canvas - 2.0f * kMargin;
    const float asked = scale_ * (own ? e->narrowSize : 1.0f);
    e->scale_ = std::max(0.01f, std::min({asked, e->fullWidth ? asked : room.x / e->size.x, room.y / e->size.y}));
    glm::vec2 half = 0.5f * e->scale_ * e->size;
    if (e->fullWidth) half.x = canvas.x / 2.0f;
    glm::vec2 at = anchor * canvas + scale_ * (own ? e->narrowOffset : e->center - anchor * kDesign);
    const float m = e->fullWidth ? 0.0f : kMargin;  // a band reaches the window's edges
    at = glm::clamp(at, half + m, glm::max(half + m, canvas - half - m));
    rect->anchorMin = rect->anchorMax = anchor;
    rect->pivot = {0.5f, 0.5f};
    rect->sizeDelta = 2.0f * half;
    rect->SetAnchoredPosition(at - anchor * canvas);
  }
  const Rect strip = BannerStrip(canvas);
  const Rect banner{strip.x - kMargin, strip.y, strip.width + 2.0f * kMargin, strip.height + kMargin};
  // An element above the bottom row that reaches down onto the banner's strip shrinks from its
  // top edge to end above it.
  for (const Ref<DesignScale>& e : elements_) {
    if (!e || Edge(e->center.y, kDesign.y) == 0.0f || e->fullWidth || !e->node().ActiveInHierarchy()) continue;
    auto* rect = e->node().GetComponent<UiRect>();
    if (!rect) continue;
    const Rect box = rect->LocalRect();
    if (!Overlap(box, banner) || box.max().y <= banner.max().y) continue;
    const float shrink = (box.max().y - banner.max().y) / box.height;
    e->scale_ *= shrink;
    rect->sizeDelta *= shrink;
    rect->SetAnchoredPosition(rect->anchoredPosition() + glm::vec2(0.0f, box.height * (1.0f - shrink) / 2.0f));
  }
  // The bottom row, lowest first: an element on the banner's strip or on one placed before it
  // goes up just above it.
  placed_.clear();
  placed_.push_back(banner);
  order_.clear();
  for (const Ref<DesignScale>& e : elements_)
    if (e && Edge(e->center.y, kDesign.y) == 0.0f && e->node().ActiveInHierarchy()) order_.push_back(e.get());
  std::stable_sort(order_.begin(), order_.end(),
                   [](const DesignScale* a, const DesignScale* b) { return a->center.y < b->center.y; });
  for (DesignScale* e : order_) {
    auto* rect = e->node().GetComponent<UiRect>();
    if (!rect) continue;
    Rect box = rect->LocalRect();
    for (bool moved = true; moved;) {
      moved = false;
      for (const Rect& other : placed_)
        if (Overlap(box, other)) {
          box.y = other.max().y + kMargin;
          moved = true;
        }
    }
    rect->SetAnchoredPosition({rect->anchoredPosition().x, box.y + box.height / 2.0f});
    placed_.push_back(box);
  }
}

}  // namespace flycar
