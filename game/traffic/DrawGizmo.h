#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"

namespace flycar {

// Where path previews are drawn: the debug view of the running game, or a test's recorder.
class GizmoDrawer {
 public:
  virtual ~GizmoDrawer() = default;
  virtual void Line(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color) = 0;
  virtual void WireSphere(const glm::vec3& center, float radius, const glm::vec4& color) = 0;
};

// A path preview for traffic designers: the lines from each node of the object's hierarchy to
// the next, depth first, and a small sphere at each node after the first. It changes nothing
// in the game; the debug view (PathGizmoView) draws it when asked.
class DrawGizmo : public Component {
 public:
  FLYCAR_COMPONENT(DrawGizmo)

  // The nodes of the hierarchy, without the object itself, rebuilt at each drawing.
  std::vector<Ref<Node>> path;
  // Drawing colour.
  glm::vec4 rayColor{1.0f, 1.0f, 1.0f, 1.0f};

  // Rebuilds `path` and draws it.
  void OnDrawGizmos(GizmoDrawer& drawer);

  // Radius of the sphere drawn at each point.
  static constexpr float kSphereRadius = 0.1f;
};

}  // namespace flycar
