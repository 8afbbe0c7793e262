#include "game/ui/ModalOverlay.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiRect.h"
#include "plugins/ads/Ads.h"

namespace flycar {
namespace {

// The overlays shown now, in the order they appeared.
std::vector<Ref<ModalOverlay>>& Shown() {
  static std::vector<Ref<ModalOverlay>> shown;
  return shown;
}

bool OnScreen(const Ref<Button>& b) { return b && b->IsActiveAndEnabled(); }
// A button the focus can rest on: on screen and usable (a BUY the player cannot pay for is skipped).
bool Usable(const Ref<Button>& b) { return OnScreen(b) && b->interactable; }

// The sorting order of the canvas a node is drawn on.
int CanvasOrder(const Node& n) {
  const UiRect* r = n.GetComponent<UiRect>();
  while (r && r->ParentRect()) r = r->ParentRect();
  return r ? r->sortingOrder : 0;
}

int Depth(const Node* n) {
  int depth = 0;
  for (; n->parent(); n = n->parent()) ++depth;
  return depth;
}

// Whether `a` comes after `b` in the interface's drawing order: a higher canvas, or the same
// canvas and later in the hierarchy (children after their parent, later siblings after earlier ones).
bool DrawnOver(const Node& a, const Node& b) {
  const int ca = CanvasOrder(a), cb = CanvasOrder(b);
  if (ca != cb) return ca > cb;
  const Node* x = &a;
  const Node* y = &b;
  int dx = Depth(x), dy = Depth(y);
  const bool aDeeper = dx > dy;
  for (; dx > dy; --dx) x = x->parent();
  for (; dy > dx; --dy) y = y->parent();
  if (x == y) return aDeeper;  // one holds the other: the inner one is drawn later
  while (x->parent() != y->parent()) {
    x = x->parent();
    y = y->parent();
  }
  const auto& siblings = x->parent() ? x->parent()->children() : a.world().roots();
  for (const auto& s : siblings) {
    if (s.get() == y) return true;
    if (s.get() == x) return false;
  }
  return false;
}

Ref<Button> ButtonIn(const Node& root, const char* name) {
  Node* n = root.FindInChildren(name);
  return n ? Ref<Button>(n->GetComponent<Button>()) : Ref<Button>();
}

// Marks the SDK's full-screen ad as a modal overlay the first time it is asked for: its close
// button first (Enter does nothing until it appears), then the picture that opens the creative.
void MarkFullScreenAd() {
  static Ref<ModalOverlay> marked;
  if (!Ads::IsShowingFullScreen() || (marked && marked->IsActiveAndEnabled())) return;
  World& world = World::Current();
  Node* root = world.Find("AdRewardedVideo");
  if (!root) root = world.Find("AdInterstitial");
  if (!root) return;
  ModalOverlay* modal = root->GetComponent<ModalOverlay>();
  if (!modal) {
    modal = &root->AddComponent<ModalOverlay>();
    const Ref<Button> close = ButtonIn(*root, "AdClose");
    modal->buttons = {close, ButtonIn(*root, "AdCreative")};
    modal->backButton = close;
    modal->focus = 0;
  }
  marked = modal;
}

}  // namespace

void ModalOverlay::OnEnable() {
  if (buttons.empty())
    for (Button* b : node().GetComponentsInChildren<Button>(true)) buttons.emplace_back(b);
  focus = 0;
  auto& shown = Shown();
  std::erase_if(shown, [this](const Ref<ModalOverlay>& m) { return !m || m.get() == this; });
  shown.emplace_back(this);
}

void ModalOverlay::OnDisable() {
  std::erase_if(Shown(), [this](const Ref<ModalOverlay>& m) { return !m || m.get() == this; });
}

Button* ModalOverlay::Focused() const {
  const int n = static_cast<int>(buttons.size());
  if (focus < 0 || focus >= n) return nullptr;
  // The focused button; while it is not shown yet (an ad's close before its countdown ends)
  // nothing is. One that is shown but unusable (a BUY the player cannot pay for) hands the
  // focus to the next usable one.
  if (!OnScreen(buttons[focus])) return nullptr;
  for (int tried = 0; tried < n; ++tried) {
    const int at = (focus + tried) % n;
    if (Usable(buttons[at])) return buttons[at].get();
  }
  return nullptr;
}

void ModalOverlay::MoveFocus(int by) {
  const int n = static_cast<int>(buttons.size());
  if (n == 0 || by == 0) return;
  const int step = by > 0 ? 1 : -1;
  for (int moves = by > 0 ? by : -by; moves > 0; --moves) {
    int at = focus;
    for (int tried = 0; tried < n; ++tried) {
      at = ((at + step) % n + n) % n;
      if (Usable(buttons[at])) break;
    }
    if (Usable(buttons[at])) focus = at;
  }
}

ModalOverlay* ModalOverlay::Topmost() {
  if (!World::CurrentOrNull()) return nullptr;
  MarkFullScreenAd();
  ModalOverlay* top = nullptr;
  for (const Ref<ModalOverlay>& m : Shown())
    if (m && m->IsActiveAndEnabled() && (!top || DrawnOver(m->node(), top->node()))) top = m.get();
  return top;
}

void ModalOverlay::DumpState(nlohmann::json& out) const {
  const Button* focused = Focused();
  out["focus"] = focused ? focused->node().name() : "";
}

}  // namespace flycar
