#pragma once
#include <cstddef>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"

namespace flycar {

// The debug view of the traffic paths (`flycar --show-paths`): after every frame's updates it
// draws each DrawGizmo of the scene in the 3D view, lines as thin bars and spheres as three
// rings, so a traffic designer sees the loops move with their segments.
class PathGizmoView : public Component {
 public:
  FLYCAR_COMPONENT(PathGizmoView)

  void LateUpdate() override;

  // Lines and spheres drawn in the last frame.
  std::size_t lines() const { return lines_; }
  std::size_t spheres() const { return spheres_; }

 private:
  class Drawer;
  std::vector<Ref<Node>> lineNodes_, sphereNodes_;
  std::size_t lines_ = 0, spheres_ = 0;
};

}  // namespace flycar
