/*
 * Points the player to the closest visible checkpoint with a diamond or an arrow and a distance
 * label. Refresh renews the player and the checkpoint list; LateUpdate picks a checkpoint,
 * measures the free part of the screen, places marker and label in it and stores the result, which
 * OnGui then draws. Positions are canvas pixels with y up until OnGui flips them. The static Place
 * and SafeArea work from their arguments alone, while the members carry the state between frames.
 */
#include "game/level/CheckpointMarker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Gui.h"
#include "engine/ui/Label.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/level/CheckPointScript.h"
#include "game/level/ControlsOverlay.h"
#include "game/level/MinimapPictures.h"

namespace flycar {
namespace {
constexpr float kRefreshSeconds = 1.0f;
constexpr float kAboveGate = 10.5f;  // metres over the gate's foot where the marker points
const glm::vec2 kLabelSize{120.0f, 24.0f};
constexpr float kDiamondSize = 26.0f;
constexpr float kArrowSize = 34.0f;

Rect Union(const Rect& a, const Rect& b) {
  const glm::vec2 lo = glm::min(a.min(), b.min()), hi = glm::max(a.max(), b.max());
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect Around(const glm::vec2& centre, const glm::vec2& size) {
  return {centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
}

// The shift that brings `r` inside `area` (towards its lower-left corner when it cannot fit).
glm::vec2 IntoArea(const Rect& r, const Rect& area) {
  // The low edge is tested second and so wins when both cannot be met. In an area from 0 to 100, a
  // span of 90 to 120 shifts by -20, while a span of 0 to 120 first gets -20 and then 0, leaving
  // its low edge on the area's.
  glm::vec2 shift(0.0f);
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = r.min()[axis], hi = r.max()[axis], areaLo = area.min()[axis], areaHi = area.max()[axis];
    if (hi > areaHi) shift[axis] = areaHi - hi;
    if (lo + shift[axis] < areaLo) shift[axis] = areaLo - lo;
  }
  return shift;
}
const glm::vec4 kMarkerColor{1.0f, 0.84f, 0.1f, 1.0f};
}  // namespace

CheckpointMarker& CheckpointMarker::Build(Node& canvas) {
  Node& n = canvas.CreateChild("CheckpointMarker");
  n.AddComponent<UiRect>().Stretch();
  auto& marker = n.AddComponent<CheckpointMarker>();
  Node& text = n.CreateChild("CheckpointDistance");
  auto& rect = text.AddComponent<UiRect>();
  rect.Place({0.0f, 0.0f}, {0.0f, 0.0f}, kLabelSize);
  // The centred pivot matches LateUpdate, which treats labelAt as the middle of the label.
  rect.pivot = {0.5f, 0.5f};
  auto& label = text.AddComponent<Label>();
  label.fontSize = 18.0f;
  label.bold = true;
  label.color = kMarkerColor;
  label.outlineWidth = 1.5f;
  label.outlineColor = glm::vec4(0.0f, 0.0f, 0.0f, 0.9f);
  marker.distance = label;
  return marker;
}

CheckpointMarker::Placement CheckpointMarker::Place(const glm::vec2& target, bool behind, const glm::vec2& screen) {
  return Place(target, behind, Rect{kEdgeInset, kEdgeInset, screen.x - 2.0f * kEdgeInset, screen.y - 2.0f * kEdgeInset});
}

CheckpointMarker::Placement CheckpointMarker::Place(const glm::vec2& target, bool behind, const Rect& area) {
  const glm::vec2 centre = area.center();
  const bool inView = !behind && area.Contains(target);
  if (inView) return {target, 180.0f, true};  // the diamond over the gate; an arrow would point down
  // Behind the camera the projection mirrors through the centre: turn it back.
  glm::vec2 d = behind ? centre - target : target - centre;
  // A target on the centre gives no direction, so the arrow goes straight down, at 180 degrees.
  // This also guarantees that one component below is large enough to divide by.
  if (glm::length(d) < 1e-3f) d = {0.0f, -1.0f};
  // Out along d to the area's edge.
  const glm::vec2 half = area.size() * 0.5f;
  // The smaller factor is the edge reached first. With half = (500, 300) and d = (1000, 300) the
  // factors are 0.5 and 1, so the arrow lands 500 right and 150 up from the centre. A component
  // near zero leaves the choice to the other axis.
  const float k = std::min(std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : std::numeric_limits<float>::max(),
                           std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : std::numeric_limits<float>::max());
  const float angle = glm::degrees(std::atan2(d.x, d.y));  // 0 up, 90 right
  return {centre + d * k, angle, false};
}

Rect CheckpointMarker::SafeArea(const glm::vec2& screen, const std::vector<Rect>& controls) {
  glm::vec2 lo(0.0f), hi = screen;
  for (const Rect& r : controls) {
    if (r.width <= 0.0f || r.height <= 0.0f) continue;
    if (r.x >= hi.x || r.max().x <= lo.x || r.y >= hi.y || r.max().y <= lo.y) continue;  // clear already
    // What each cut takes, as a share of the screen's width or height.
    const float cuts[4] = {(r.max().x - lo.x) / screen.x, (hi.x - r.x) / screen.x, (r.max().y - lo.y) / screen.y,
                           (hi.y - r.y) / screen.y};
    // On a 1000 by 500 screen, a 100 by 100 control in the lower-left corner costs 0.1 from the
    // left, 0.2 from below and 1.0 from the other sides, so lo.x becomes 100. A tie takes the
    // first in the array. Later controls are measured against the area already cut, so their order
    // can change the result.
    const int least = static_cast<int>(std::min_element(cuts, cuts + 4) - cuts);
    switch (least) {
      case 0: lo.x = r.max().x; break;
      case 1: hi.x = r.x; break;
      case 2: lo.y = r.max().y; break;
      default: hi.y = r.y; break;
    }
  }
  // A control reaching past the opposite side can push lo beyond hi; the area then becomes empty
  // instead of negative in size.
  hi = glm::max(hi, lo);
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect CheckpointMarker::MeasureSafeArea(const glm::vec2& screen) {
  controlRects_.clear();
  // Nodes that are gone, inactive or without a UiRect add nothing, so hiding a control gives its
  // space back on the next measurement.
  auto add = [this](const Node* n) {
    if (!n || !n->ActiveInHierarchy()) return;
    if (const auto* rect = n->GetComponent<UiRect>()) controlRects_.push_back(rect->ScreenRect());
  };
  for (const Ref<Node>& n : controls_) add(n.get());
  for (const Ref<Node>& n : alsoAvoid) add(n.get());
  return SafeArea(screen, controlRects_);
}

// The siblings are collected only here, so a control added to the canvas later must be put in
// alsoAvoid to be kept clear.
void CheckpointMarker::Start() {
  // The controls: every other element of the driving display.
  if (Node* canvas = node().parent())
    for (const auto& child : canvas->children())
      if (child.get() != &node() && child->GetComponent<UiRect>()) controls_.emplace_back(child.get());
  Refresh();
}

void CheckpointMarker::Refresh() {
  refreshIn_ = kRefreshSeconds;
  player_ = world().FindWithTag("Player");
  checkpoints_.clear();
  // The list includes inactive checkpoints, so LateUpdate can test visibility each frame and one
  // that reappears counts at once, without waiting for a refresh.
  for (Node* n : CheckPointScript::NodesInWalkOrder(world())) checkpoints_.emplace_back(n);
}

void CheckpointMarker::LateUpdate() {
  refreshIn_ -= Time::unscaledDelta;
  // While the player is missing or inactive this looks it up again every frame, not once per
  // interval.
  if (refreshIn_ <= 0.0f || !player_ || !player_->ActiveInHierarchy()) Refresh();
  // Cleared first, so that both early returns below leave the marker hidden.
  shown_ = false;
  const Node* car = player_.get();
  const Camera* camera = Camera::Main();
  if (!car || !camera) {
    if (distance) distance->SetEnabled(false);
    return;
  }
  // The nearest checkpoint that shows.
  const Node* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (const Ref<Node>& c : checkpoints_) {
    const Node* n = c.get();
    const auto* script = n ? n->GetComponent<CheckPointScript>() : nullptr;
    // A checkpoint without a CP counts as showing; one whose CP is hidden after a pass is skipped
    // until it returns.
    if (!script || !n->ActiveInHierarchy() || (script->CP && !script->CP->ActiveInHierarchy())) continue;
    const float d = glm::length(n->position() - car->position());
    if (d < best) {
      best = d;
      nearest = n;
    }
  }
  if (!nearest) {
    if (distance) distance->SetEnabled(false);
    return;
  }
  const glm::vec2 screen = Ui::CanvasSize();
  safe_ = MeasureSafeArea(screen);
  // The arrow's centre keeps the arrow and its label inside the safe area.
  const glm::vec2 inset = glm::min(glm::vec2(kEdgeInset), safe_.size() * 0.5f);
  // Capping the inset at half the safe area keeps this size from going negative: a safe width of
  // 60 gives an inset of 30 and a width of 0.
  const Rect area{safe_.x + inset.x, safe_.y + inset.y, safe_.width - 2.0f * inset.x, safe_.height - 2.0f * inset.y};
  const glm::vec3 p = camera->WorldToScreenPoint(nearest->position() + glm::vec3(0.0f, kAboveGate, 0.0f), screen.x, screen.y);
  placement_ = Place({p.x, p.y}, p.z <= 0.0f, area);
  shown_ = true;
  // The label under the arrow, towards the middle of the screen; over the diamond when in view.
  const glm::vec2 towardsMiddle = glm::normalize(safe_.center() - placement_.position + glm::vec2(0.0f, 1e-3f));
  // The tiny y term above avoids normalising a zero vector when the marker sits exactly on the
  // safe area's centre.
  glm::vec2 labelAt = placement_.inView ? placement_.position + glm::vec2(0.0f, 26.0f)
                                        : placement_.position + towardsMiddle * 34.0f;
  const float size = placement_.inView ? kDiamondSize : kArrowSize;
  const Rect both = Union(Around(placement_.position, glm::vec2(size)), Around(labelAt, kLabelSize));
  // Marker and label move together, keeping their spacing. With the safe area starting at x = 0, a
  // diamond at x = 46 has a label from -14 to 106, so both shift right by 14.
  const glm::vec2 shift = IntoArea(both, safe_);
  placement_.position += shift;
  labelAt += shift;
  covered_ = {both.x + shift.x, both.y + shift.y, both.width, both.height};
  if (Label* label = distance.get()) {
    label->SetEnabled(true);
    const int metres = static_cast<int>(std::lround(best));
    // The text is rebuilt only when the rounded distance changes; metres_ starts at -1, which no
    // distance matches, so the first one is written.
    if (metres != metres_) {
      metres_ = metres;
      label->text = Words::Format("{0} m", {Words::Number(metres)});
    }
    label->node().SetLocalPosition({labelAt.x, labelAt.y, 0.0f});
  }
}

void CheckpointMarker::OnGui(Gui& gui) {
  if (!shown_ || (coveredBy && coveredBy->IsShown())) return;
  const auto& pictures = MinimapPictures::Get();
  const float size = placement_.inView ? kDiamondSize : kArrowSize;
  // Canvas y up to the pass's y down.
  const glm::vec2 at(placement_.position.x, gui.ScreenHeight() - placement_.position.y);
  gui.depth = 8;
  gui.color = kMarkerColor;
  const Rect rect{at.x - size * 0.5f, at.y - size * 0.5f, size, size};
  if (placement_.inView) {
    gui.DrawTexture(rect, pictures.diamond);
    return;
  }
  // The rectangle stays upright and the texture corners turn instead. At 90 degrees the first
  // corner, offset (-0.5, -0.5), samples (0, 1) where it would sample (0, 0) unturned.
  const float a = glm::radians(placement_.angle), c = std::cos(a), s = std::sin(a);
  std::array<glm::vec2, 4> uv;
  const glm::vec2 offsets[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 o = offsets[i];
    uv[static_cast<std::size_t>(i)] = glm::vec2(0.5f) + glm::vec2(o.x * c + o.y * s, -o.x * s + o.y * c);
  }
  gui.DrawTexture(rect, pictures.arrow, uv);
}

void CheckpointMarker::DumpState(nlohmann::json& out) const {
  out["shown"] = shown_;
  out["inView"] = placement_.inView;
  out["angle"] = placement_.angle;
  // The rectangle is empty while hidden, but the angle, inView and safe area keep their last
  // computed values.
  const Rect r = Covered();
  out["rect"] = {r.x, r.y, r.width, r.height};
  out["safeArea"] = {safe_.x, safe_.y, safe_.width, safe_.height};
}

}  // namespace flycar
