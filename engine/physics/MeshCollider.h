#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/Collider.h"

namespace flycar {

// Triangles for a MeshCollider: vertices in the node's local frame, three indices a triangle.
struct TriangleMesh {
  std::vector<glm::vec3> vertices;
  std::vector<std::uint32_t> indices;
};

// A static triangle-mesh collider (roads, ground, buildings). Meshes are static only: a
// MeshCollider under a RigidBody is ignored with a warning. Several colliders may share one mesh.
class MeshCollider final : public Collider {
 public:
  FLYCAR_COMPONENT(MeshCollider)
  MeshCollider() : Collider(ColliderShape::Mesh) {}
  explicit MeshCollider(std::shared_ptr<const TriangleMesh> mesh)
      : Collider(ColliderShape::Mesh), mesh_(std::move(mesh)) {}

  // The triangles (nullptr: no shape yet).
  const std::shared_ptr<const TriangleMesh>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<const TriangleMesh> mesh);

 private:
  std::shared_ptr<const TriangleMesh> mesh_;
};

}  // namespace flycar
