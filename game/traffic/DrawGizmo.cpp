/*
 * Flattens the node's active descendants depth first, then draws a segment between each
 * neighbouring pair.
 */
#include "game/traffic/DrawGizmo.h"

namespace flycar {
namespace {

void Collect(const Node& n, std::vector<Ref<Node>>& out) {
  for (const auto& child : n.children()) {
    // An inactive child is skipped together with its whole subtree.
    if (!child->ActiveSelf()) continue;
    out.emplace_back(*child);
    Collect(*child, out);
  }
}

}  // namespace

void DrawGizmo::OnDrawGizmos(GizmoDrawer& drawer) {
  path.clear();
  Collect(node(), path);
  // Starting at 1 means a path of fewer than two nodes draws nothing.
  for (std::size_t i = 1; i < path.size(); ++i) {
    const glm::vec3 to = path[i]->position();
    drawer.Line(path[i - 1]->position(), to, rayColor);
    drawer.WireSphere(to, kSphereRadius, rayColor);
  }
}

}  // namespace flycar
