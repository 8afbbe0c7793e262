#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Mesh.h"

namespace flycar {

// Collects triangles with their own texture coordinates and vertex colours, for shapes the
// ready-made Mesh builders do not cover (atlas-mapped walls, loft-built car bodies).
class MeshBuilder {
 public:
  // A quad a-b-c-d (in order around it, either way round) with its texture coordinates and one
  // normal; its triangles face the way the normal points, so back faces can be dropped.
  void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec2& ua,
            const glm::vec2& ub, const glm::vec2& uc, const glm::vec2& ud, const glm::vec3& normal,
            const glm::vec4& color = glm::vec4(1.0f));
  // A quad whose normal is worked out from its corners, turned to face away from `inside`.
  void QuadFacing(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                  const glm::vec3& inside, const glm::vec2& uv, const glm::vec4& color);
  // A triangle with one texture coordinate for all corners, facing away from `inside`.
  void TriangleFacing(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& inside,
                      const glm::vec2& uv, const glm::vec4& color);
  // A box of full size `size` centred at `center`, every corner at texture point `uv`.
  void Box(const glm::vec3& center, const glm::vec3& size, const glm::vec2& uv, const glm::vec4& color);
  // Another mesh placed by a transform, its colours multiplied by `color`.
  void Add(const Mesh& mesh, const glm::mat4& transform, const glm::vec4& color = glm::vec4(1.0f));

  bool empty() const { return indices_.empty(); }
  std::shared_ptr<Mesh> Build() const;

 private:
  std::vector<Mesh::Vertex> vertices_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace flycar
