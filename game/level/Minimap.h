#pragma once
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Rect.h"
#include "game/state/SettingsKeys.h"

namespace flycar {

class ControlsOverlay;
class Node;
class Texture;

// Where world points land on the minimap: the map is centred on `centre` (world x, z), north
// (+z) up and east (+x) right, `metresPerPixel` to the pixel; turning with the car, the car's
// heading (degrees, 0 facing +z, 90 facing +x) points up instead. Pixels are those of the
// immediate-mode pass (origin top-left, y down) of the map's rectangle `rect`.
struct MinimapProjection {
  glm::vec2 centre{0.0f};
  float heading = 0.0f;
  bool turnsWithCar = true;
  float metresPerPixel = 2.0f;
  Rect rect{0.0f, 0.0f, 160.0f, 160.0f};

  glm::vec2 ToPixel(const glm::vec3& world) const;
  // The world point (x, z) under a pixel.
  glm::vec2 ToWorld(const glm::vec2& pixel) const;
};

// The minimap in a corner of the driving display: the streets around the player's car, the car
// as an arrow, traffic cars as red dots and the checkpoints as cyan ones. It turns with the car,
// or keeps north up; a click on it switches, and the choice is kept in the settings key
// "MinimapNorthUp" (1 north up, absent or 0 turning).
class Minimap : public Component {
 public:
  FLYCAR_COMPONENT(Minimap)

  static constexpr std::string_view kNorthUpKey = keys::MinimapNorthUp;

  // The map picture: one period of the city, tiling; its south-west corner lies at world
  // (mapOrigin.x, mapOrigin.y) and it spans mapSize metres along x and z.
  std::shared_ptr<const Texture> map;
  glm::vec2 mapOrigin{0.0f};
  glm::vec2 mapSize{1.0f};
  float metresAcross = 340.0f;  // shown across the width of the map
  bool northUp = false;
  // A card drawn over the interface (the controls card): the map is not drawn while it shows,
  // as immediate-mode drawing would land on top of it.
  Ref<ControlsOverlay> coveredBy;

  // Builds the minimap element "Minimap" under a canvas, at the top-left below the coins.
  static Minimap& Build(Node& canvas, std::shared_ptr<const Texture> map, const glm::vec2& origin,
                        const glm::vec2& size);

  // The projection for the current frame (the player's car in the middle).
  MinimapProjection Projection(const Rect& rect) const;
  // Switches between turning with the car and north up, and stores the choice.
  void ToggleNorthUp();

  void Start() override;
  void Update() override;
  void OnGui(Gui& gui) override;
  void DumpState(nlohmann::json& out) const override;

 private:
  void Refresh();  // looks up the car, the checkpoints and the traffic again
  Ref<Node> player_;
  std::vector<Ref<Node>> checkpoints_;  // the parts of the checkpoints that hide after a pass
  std::vector<Ref<Node>> traffic_;
  float refreshIn_ = 0.0f;
  int settingsSeen_ = 0;  // the settings screen's revision last read
};

}  // namespace flycar
