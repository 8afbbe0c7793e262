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
const glm::vec4 kMarkerColor{1.0f, 0.84f, 0.1f, 1.0f};
}  // namespace

CheckpointMarker& CheckpointMarker::Build(Node& canvas) {
  Node& n = canvas.CreateChild("CheckpointMarker");
  n.AddComponent<UiRect>().Stretch();
  auto& marker = n.AddComponent<CheckpointMarker>();
  Node& text = n.CreateChild("CheckpointDistance");
  auto& rect = text.AddComponent<UiRect>();
  rect.Place({0.0f, 0.0f}, {0.0f, 0.0f}, {120.0f, 24.0f});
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
  const glm::vec2 centre = screen * 0.5f;
  const bool inView = !behind && target.x >= kEdgeInset && target.y >= kEdgeInset &&
                      target.x <= screen.x - kEdgeInset && target.y <= screen.y - kEdgeInset;
  if (inView) return {target, 180.0f, true};  // the diamond over the gate; an arrow would point down
  // Behind the camera the projection mirrors through the centre: turn it back.
  glm::vec2 d = behind ? centre - target : target - centre;
  if (glm::length(d) < 1e-3f) d = {0.0f, -1.0f};
  // Out along d to the inset rectangle's edge.
  const glm::vec2 half = centre - glm::vec2(kEdgeInset);
  const float k = std::min(std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : std::numeric_limits<float>::max(),
                           std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : std::numeric_limits<float>::max());
  const float angle = glm::degrees(std::atan2(d.x, d.y));  // 0 up, 90 right
  return {centre + d * k, angle, false};
}

void CheckpointMarker::Start() { Refresh(); }

void CheckpointMarker::Refresh() {
  refreshIn_ = kRefreshSeconds;
  player_ = world().FindWithTag("Player");
  checkpoints_.clear();
  std::vector<Node*> stack;
  for (const auto& root : world().roots()) stack.push_back(root.get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->GetComponent<CheckPointScript>()) checkpoints_.emplace_back(n);
    for (const auto& child : n->children()) stack.push_back(child.get());
  }
}

void CheckpointMarker::LateUpdate() {
  refreshIn_ -= Time::unscaledDelta;
  if (refreshIn_ <= 0.0f || !player_ || !player_->ActiveInHierarchy()) Refresh();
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
  const glm::vec3 p = camera->WorldToScreenPoint(nearest->position() + glm::vec3(0.0f, kAboveGate, 0.0f), screen.x, screen.y);
  placement_ = Place({p.x, p.y}, p.z <= 0.0f, screen);
  shown_ = true;
  if (Label* label = distance.get()) {
    label->SetEnabled(true);
    const int metres = static_cast<int>(std::lround(best));
    if (metres != metres_) {
      metres_ = metres;
      label->text = Words::Format("{0} m", {Words::Number(metres)});
    }
    // Under the arrow, towards the middle of the screen; over the diamond when in view.
    const glm::vec2 towardsMiddle = glm::normalize(screen * 0.5f - placement_.position + glm::vec2(0.0f, 1e-3f));
    const glm::vec2 at = placement_.inView ? placement_.position + glm::vec2(0.0f, 26.0f)
                                           : placement_.position + towardsMiddle * 34.0f;
    label->node().SetLocalPosition({at.x, at.y, 0.0f});
  }
}

void CheckpointMarker::OnGui(Gui& gui) {
  if (!shown_ || (coveredBy && coveredBy->IsShown())) return;
  const auto& pictures = MinimapPictures::Get();
  const float size = placement_.inView ? 26.0f : 34.0f;
  // Canvas y up to the pass's y down.
  const glm::vec2 at(placement_.position.x, gui.ScreenHeight() - placement_.position.y);
  gui.depth = 8;
  gui.color = kMarkerColor;
  const Rect rect{at.x - size * 0.5f, at.y - size * 0.5f, size, size};
  if (placement_.inView) {
    gui.DrawTexture(rect, pictures.diamond);
    return;
  }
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
}

}  // namespace flycar
