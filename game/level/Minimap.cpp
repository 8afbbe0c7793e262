/*
 * Draws a map of the streets round the player's car, with markers on top, through the
 * immediate-mode pass. Refresh walks the whole scene about once a second and caches references to
 * the car, checkpoints and traffic; OnGui reads their positions afresh each frame. Projection
 * turns the car's place and heading into one MinimapProjection, which serves both ways: ToWorld
 * picks the piece of map picture to show and ToPixel places the markers. Both must stay exact
 * inverses, or the markers slide off the streets.
 */
#include "game/level/Minimap.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/render/Render.h"
#include "engine/ui/Button.h"
#include "engine/ui/Gui.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/level/CheckPointScript.h"
#include "game/level/ControlsOverlay.h"
#include "game/level/MinimapPictures.h"
#include "game/state/StoredValue.h"
#include "game/ui/SettingsPanel.h"

namespace flycar {
namespace {
constexpr float kRefreshSeconds = 1.0f;  // how often the car, checkpoints and traffic are looked up
constexpr float kInset = 4.0f;           // the frame round the map, pixels
const glm::vec4 kPlayerColor{1.0f, 0.84f, 0.0f, 1.0f};
const glm::vec4 kCheckpointColor{0.15f, 0.9f, 1.0f, 1.0f};
const glm::vec4 kTrafficColor{0.95f, 0.2f, 0.2f, 1.0f};

// The x part goes first in atan2, so the angle is measured from +z: a forward of (1, 0, 0) gives
// atan2(1, 0), which is 90 degrees.
float HeadingOf(const Node& n) {
  const glm::vec3 f = n.Forward();
  return glm::degrees(std::atan2(f.x, f.z));
}
}  // namespace

// Turns the offset from the centre by the heading, then flips y for the y-down pixels. At heading
// 90 and 2 metres per pixel, a point 20 m east of the car becomes (0, 20) and lands 10 pixels
// above the middle, straight ahead.
glm::vec2 MinimapProjection::ToPixel(const glm::vec3& world) const {
  glm::vec2 d(world.x - centre.x, world.z - centre.y);
  if (turnsWithCar) {
    const float a = glm::radians(heading), c = std::cos(a), s = std::sin(a);
    d = {d.x * c - d.y * s, d.x * s + d.y * c};
  }
  return {rect.x + rect.width * 0.5f + d.x / metresPerPixel, rect.y + rect.height * 0.5f - d.y / metresPerPixel};
}

// Undoes ToPixel step by step: offset from the middle, scale with y flipped back, then the
// rotation the opposite way.
glm::vec2 MinimapProjection::ToWorld(const glm::vec2& pixel) const {
  glm::vec2 d((pixel.x - rect.x - rect.width * 0.5f) * metresPerPixel,
              -(pixel.y - rect.y - rect.height * 0.5f) * metresPerPixel);
  if (turnsWithCar) {
    const float a = glm::radians(heading), c = std::cos(a), s = std::sin(a);
    d = {d.x * c + d.y * s, -d.x * s + d.y * c};
  }
  return centre + d;
}

Minimap& Minimap::Build(Node& canvas, std::shared_ptr<const Texture> map, const glm::vec2& origin,
                        const glm::vec2& size) {
  Node& n = canvas.CreateChild("Minimap");
  auto& rect = n.AddComponent<UiRect>();
  rect.Place({0.0f, 1.0f}, {16.0f, -82.0f}, {176.0f, 176.0f});
  auto& frame = n.AddComponent<Panel>(glm::vec4(0.05f, 0.07f, 0.10f, 0.85f));
  frame.cornerRadius = 10.0f;
  frame.borderWidth = 2.0f;
  frame.borderColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.5f);
  auto& minimap = n.AddComponent<Minimap>();
  minimap.map = std::move(map);
  minimap.mapOrigin = origin;
  minimap.mapSize = size;
  // The click handler holds a Ref, not a plain reference, so it can test that the minimap still
  // exists before switching it.
  const Ref<Minimap> self(minimap);
  n.AddComponent<Button>().OnClick([self] {
    if (self) self.get()->ToggleNorthUp();
  });
  return minimap;
}

MinimapProjection Minimap::Projection(const Rect& rect) const {
  MinimapProjection p;
  p.rect = rect;
  p.turnsWithCar = !northUp;
  // The lower bound of one pixel keeps a collapsed rectangle from dividing by zero. A map 170
  // pixels wide shows 340 / 170 = 2 metres per pixel.
  p.metresPerPixel = metresAcross / std::max(rect.width, 1.0f);
  // Without a car the projection stays centred on the world's origin with heading 0.
  if (const Node* car = player_.get()) {
    p.centre = {car->position().x, car->position().z};
    p.heading = HeadingOf(*car);
  }
  return p;
}

void Minimap::ToggleNorthUp() {
  northUp = !northUp;
  Settings::SetInt(kNorthUpKey, northUp ? 1 : 0);
}

void Minimap::Start() {
  northUp = StoredValue::Switch(kNorthUpKey, false);
  settingsSeen_ = SettingsPanel::Revision();
  Refresh();
}

void Minimap::Update() {
  // The settings screen may have switched the orientation.
  if (settingsSeen_ != SettingsPanel::Revision()) {
    settingsSeen_ = SettingsPanel::Revision();
    northUp = StoredValue::Switch(kNorthUpKey, false);
  }
  // Unscaled time keeps the lookups going while the game's clock is held.
  refreshIn_ -= Time::unscaledDelta;
  // A missing or inactive car forces a lookup every frame, so a car that appears is picked up
  // without waiting out the second.
  if (refreshIn_ <= 0.0f || !player_ || !player_->ActiveInHierarchy()) Refresh();
}

// Walks the tree with its own stack instead of recursion. Inactive nodes are collected too; OnGui
// tests activity when drawing, so a checkpoint or car that comes back shows at once.
void Minimap::Refresh() {
  refreshIn_ = kRefreshSeconds;
  player_ = world().FindWithTag("Player");
  checkpoints_.clear();
  traffic_.clear();
  std::vector<Node*> stack;
  for (const auto& root : world().roots()) stack.push_back(root.get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    for (const auto& c : n->components()) {
      if (dynamic_cast<const CheckPointScript*>(c.get())) checkpoints_.emplace_back(n);
      // Traffic cars, when the level has them, by their driver's kind.
      else if (c->TypeName() == "AICarDriving") traffic_.emplace_back(n);
    }
    for (const auto& child : n->children()) stack.push_back(child.get());
  }
}

void Minimap::OnGui(Gui& gui) {
  const auto* ui = node().GetComponent<UiRect>();
  if (!ui || !map) return;
  if (coveredBy && coveredBy->IsShown()) return;
  const Rect r = ui->ScreenRect();
  // Interface space has y up; the immediate-mode pass has y down.
  const Rect area{r.x + kInset, gui.ScreenHeight() - (r.y + r.height) + kInset, r.width - 2 * kInset,
                  r.height - 2 * kInset};
  const MinimapProjection p = Projection(area);
  std::array<glm::vec2, 4> uv;
  const glm::vec2 corners[4] = {{area.x, area.y},
                                {area.x + area.width, area.y},
                                {area.x + area.width, area.y + area.height},
                                {area.x, area.y + area.height}};
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 w = p.ToWorld(corners[i]);
    // Picture v runs down while world z runs north, hence the 1 - term. A corner one and a half
    // periods east of the origin gets u = 1.5, which relies on the picture tiling.
    uv[static_cast<std::size_t>(i)] = {(w.x - mapOrigin.x) / mapSize.x, 1.0f - (w.y - mapOrigin.y) / mapSize.y};
  }
  gui.depth = 10;
  // Dimmer under a night sky, so it does not dazzle.
  gui.color = Render::Sky()->stars ? glm::vec4(0.62f, 0.66f, 0.78f, 0.92f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.92f);
  gui.DrawTexture(area, map, uv);

  const auto& pictures = MinimapPictures::Get();
  auto dot = [&](const glm::vec3& world, float size, const glm::vec4& color) {
    const glm::vec2 at = p.ToPixel(world);
    // Markers outside the map are dropped, not pinned to its edge.
    if (at.x < area.x || at.y < area.y || at.x > area.x + area.width || at.y > area.y + area.height) return;
    gui.color = color;
    gui.DrawTexture(Rect{at.x - size * 0.5f, at.y - size * 0.5f, size, size}, pictures.dot);
  };
  gui.depth = 6;
  for (const Ref<Node>& t : traffic_)
    if (const Node* n = t.get(); n && n->ActiveInHierarchy()) dot(n->position(), 7.0f, kTrafficColor);
  gui.depth = 5;
  for (const Ref<Node>& c : checkpoints_) {
    const Node* n = c.get();
    const auto* script = n ? n->GetComponent<CheckPointScript>() : nullptr;
    // A checkpoint whose CP is set but inactive is skipped; one with no CP set is still drawn.
    if (!script || !n->ActiveInHierarchy() || (script->CP && !script->CP->ActiveInHierarchy())) continue;
    dot(n->position(), 11.0f, kCheckpointColor);
  }
  if (const Node* car = player_.get()) {
    const glm::vec2 at = p.ToPixel(car->position());
    constexpr float kArrow = 22.0f;
    // Turning with the car the arrow points up; north up it turns with the heading.
    const float a = northUp ? glm::radians(HeadingOf(*car)) : 0.0f, c = std::cos(a), s = std::sin(a);
    std::array<glm::vec2, 4> arrowUv;
    const glm::vec2 offsets[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
      const glm::vec2 o = offsets[i];
      // The square stays upright and the picture turns inside it, so the coordinates rotate
      // against the heading. At heading 90 the middle of the right edge samples (0.5, 0), the side
      // of the arrow's tip, and the arrow points right.
      arrowUv[static_cast<std::size_t>(i)] = glm::vec2(0.5f) + glm::vec2(o.x * c + o.y * s, -o.x * s + o.y * c);
    }
    gui.depth = 0;
    gui.color = kPlayerColor;
    gui.DrawTexture(Rect{at.x - kArrow * 0.5f, at.y - kArrow * 0.5f, kArrow, kArrow}, pictures.arrow, arrowUv);
  }
}

void Minimap::DumpState(nlohmann::json& out) const {
  out["northUp"] = northUp;
  out["checkpoints"] = checkpoints_.size();
  out["traffic"] = traffic_.size();
}

}  // namespace flycar
