/*
 * Turns the line and sphere calls of the scene's DrawGizmo components into mesh nodes under the
 * view's own node. LateUpdate zeroes two counters, lets a Drawer hand out pooled nodes in call
 * order, and then hides the surplus, so nodes are reused from frame to frame.
 */
#include "game/traffic/PathGizmoView.h"

#include <map>
#include <memory>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/traffic/DrawGizmo.h"

namespace flycar {
namespace {

// Line thickness in metres: thin, yet visible from a car's distance.
constexpr float kLineWidth = 0.12f;

std::shared_ptr<const Material> Colored(const glm::vec4& color) {
  static std::map<std::tuple<float, float, float, float>, std::shared_ptr<const Material>> cache;
  // The lookup inserts an empty pointer for a new colour, so each colour makes its unlit material
  // once and shares it afterwards.
  auto& m = cache[{color.r, color.g, color.b, color.a}];
  if (!m) {
    auto made = Material::Make(color, glm::vec3(color) * 0.8f);
    made->lit = false;
    m = made;
  }
  return m;
}

}  // namespace

class PathGizmoView::Drawer final : public GizmoDrawer {
 public:
  explicit Drawer(PathGizmoView& view) : view_(view) {}

  void Line(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color) override {
    static const std::shared_ptr<const Mesh> bar = Mesh::Box({1.0f, 1.0f, 1.0f});
    Node& n = Take(view_.lineNodes_, view_.lines_++, bar, "PathLine");
    const float length = glm::distance(from, to);
    n.SetPosition((from + to) * 0.5f);
    // Coincident points give no direction to look along, so the node keeps its former rotation.
    if (length > 0.0f) n.LookAt(to);
    // The unit box is stretched along local z, which LookAt has aimed at the end point: a line
    // from (0, 0, 0) to (0, 0, 10) is centred at (0, 0, 5) with scale (0.12, 0.12, 10).
    n.SetLocalScale({kLineWidth, kLineWidth, length});
    n.GetComponent<MeshRenderer>()->material = Colored(color);
  }

  void WireSphere(const glm::vec3& center, float radius, const glm::vec4& color) override {
    // Three rings of unit radius about the three axes.
    static const std::shared_ptr<const Mesh> rings = [] {
      const auto ring = Mesh::Ring(0.85f, 1.0f, 16);
      const glm::mat4 id(1.0f);
      return Mesh::Merge({{ring, id, glm::vec4(1.0f)},
                          {ring, glm::rotate(id, glm::radians(90.0f), glm::vec3(1, 0, 0)), glm::vec4(1.0f)},
                          {ring, glm::rotate(id, glm::radians(90.0f), glm::vec3(0, 0, 1)), glm::vec4(1.0f)}});
    }();
    Node& n = Take(view_.sphereNodes_, view_.spheres_++, rings, "PathSphere");
    n.SetPosition(center);
    n.SetLocalScale(glm::vec3(radius));
    n.GetComponent<MeshRenderer>()->material = Colored(color);
  }

 private:
  // The pooled node for the i-th drawing of a kind, made on first use.
  Node& Take(std::vector<Ref<Node>>& pool, std::size_t i, const std::shared_ptr<const Mesh>& mesh,
             const char* name) {
    // The index counts up from zero each frame, so it is at most the pool's size and an appended
    // node lands exactly at slot i; an emptied slot is refilled in place.
    if (i >= pool.size() || !pool[i]) {
      Node& n = view_.node().CreateChild(name);
      n.AddComponent<MeshRenderer>(mesh, nullptr);
      if (i >= pool.size()) pool.emplace_back(n);
      else pool[i] = Ref<Node>(n);
    }
    Node& n = *pool[i];
    n.SetActive(true);
    return n;
  }

  PathGizmoView& view_;
};

void PathGizmoView::LateUpdate() {
  // Both counters must restart before drawing: they index the pools meanwhile and afterwards mark
  // where the unused tails begin.
  lines_ = spheres_ = 0;
  Drawer drawer(*this);
  for (DrawGizmo* gizmo : world().FindComponents<DrawGizmo>()) gizmo->OnDrawGizmos(drawer);
  // Pooled nodes not drawn this frame are hidden.
  for (std::size_t i = lines_; i < lineNodes_.size(); ++i)
    if (lineNodes_[i]) lineNodes_[i]->SetActive(false);
  for (std::size_t i = spheres_; i < sphereNodes_.size(); ++i)
    if (sphereNodes_[i]) sphereNodes_[i]->SetActive(false);
}

}  // namespace flycar
