#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace flycar {

class RenderSystem;

// Draws a mesh with a material at its node's placement. Renderers marked static (buildings,
// roads that code does not move) are merged with their static siblings of the same material
// into one mesh per parent node, so a city block costs a handful of draw calls.
class MeshRenderer : public Component {
 public:
  FLYCAR_COMPONENT(MeshRenderer)

  std::shared_ptr<const Mesh> mesh;          // what to draw
  std::shared_ptr<const Material> material;  // how it looks (null: plain white)
  bool isStatic = false;                     // merged per parent node; placement read when enabled
  // A moving mesh's far look: beyond farDistance metres from the camera (times the quality
  // preset's detail distance) farMesh is drawn instead (null: nothing). 0: always `mesh`.
  std::shared_ptr<const Mesh> farMesh;
  float farDistance = 0.0f;

  MeshRenderer() = default;
  MeshRenderer(std::shared_ptr<const Mesh> m, std::shared_ptr<const Material> mat, bool staticMesh = false)
      : mesh(std::move(m)), material(std::move(mat)), isStatic(staticMesh) {}

  // The mesh to draw as seen from `eye` with the far distance times `detailScale`: `mesh`, or
  // within reach of farDistance no more, `farMesh` (maybe null: nothing).
  const Mesh* MeshSeenFrom(const glm::vec3& eye, float detailScale) const;

  // World bounds of the mesh at the node's current placement.
  Bounds WorldBounds() const;

  void OnEnable() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
