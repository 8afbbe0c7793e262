#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Rect.h"

namespace flycar {

class ControlsOverlay;
class Label;
class Node;

// Shows the way to the nearest checkpoint: a diamond over it while it is in view, an arrow at
// the edge of the screen pointing towards it otherwise, each with the distance in metres. The
// marker and its label stay inside the safe area, the part of the screen clear of every control
// of the driving display, measured from those controls' rectangles each frame.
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
  // The same within `area`, the rectangle the marker's centre may take (canvas pixels): in view
  // inside it, otherwise on its edge, in the direction from its centre.
  static Placement Place(const glm::vec2& target, bool behind, const Rect& area);
  // The largest part of the screen that no control covers, found by cutting each control that
  // overlaps it away from the nearest side of the screen.
  static Rect SafeArea(const glm::vec2& screen, const std::vector<Rect>& controls);

  // The rectangle the marker and its label cover now (canvas pixels); empty when hidden.
  Rect Covered() const { return shown_ ? covered_ : Rect{}; }
  // The safe area of the last frame.
  const Rect& safeArea() const { return safe_; }

  Ref<Label> distance;  // "123 m"
  // The controls card: the marker and its label are not drawn while it shows.
  Ref<ControlsOverlay> coveredBy;
  // Controls to keep clear of besides the marker's siblings on its canvas (the flight stick).
  std::vector<Ref<Node>> alsoAvoid;

  void Start() override;
  void LateUpdate() override;
  void OnGui(Gui& gui) override;
  void DumpState(nlohmann::json& out) const override;

 private:
  void Refresh();
  // The safe area from the rectangles of the controls shown now.
  Rect MeasureSafeArea(const glm::vec2& screen);
  Ref<Node> player_;
  std::vector<Ref<Node>> checkpoints_;
  float refreshIn_ = 0.0f;
  bool shown_ = false;
  Placement placement_{};
  int metres_ = -1;
  std::vector<Ref<Node>> controls_;  // the canvas's controls beside the marker
  std::vector<Rect> controlRects_;   // their rectangles this frame (kept, so no allocation)
  Rect safe_{};
  Rect covered_{};
};

}  // namespace flycar
