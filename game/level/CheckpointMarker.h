#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class ControlsOverlay;
class Label;
class Node;

// Shows the way to the nearest checkpoint: a diamond over it while it is in view, an arrow at
// the edge of the screen pointing towards it otherwise, each with the distance in metres.
class CheckpointMarker : public Component {
 public:
  FLYCAR_COMPONENT(CheckpointMarker)

  static constexpr float kEdgeInset = 46.0f;  // pixels between the arrow and the screen's edge

  // Builds the marker "CheckpointMarker" with its distance label over a canvas.
  static CheckpointMarker& Build(Node& canvas);

  // Where the arrow sits and which way it points (degrees, 0 up, clockwise on screen) for a
  // target at a canvas pixel (origin bottom-left, y up; `behind` when it is behind the camera),
  // on a screen of the given size. `inView` is true when the target itself is on screen.
  struct Placement {
    glm::vec2 position;  // canvas pixel
    float angle;
    bool inView;
  };
  static Placement Place(const glm::vec2& target, bool behind, const glm::vec2& screen);

  Ref<Label> distance;  // "123 m"
  // The controls card: the marker and its label are not drawn while it shows.
  Ref<ControlsOverlay> coveredBy;

  void Start() override;
  void LateUpdate() override;
  void OnGui(Gui& gui) override;
  void DumpState(nlohmann::json& out) const override;

 private:
  void Refresh();
  Ref<Node> player_;
  std::vector<Ref<Node>> checkpoints_;
  float refreshIn_ = 0.0f;
  bool shown_ = false;
  Placement placement_{};
  int metres_ = -1;
};

}  // namespace flycar
