/*
 * Collects vertices and indices piece by piece and turns them into a Mesh. The shape methods work
 * out which way a face points and go through Quad or append a triangle themselves, while Add
 * copies in a whole placed mesh. Everything lands in the same two vectors, with indices counted
 * from the vertices already there, so calls can come in any order before Build.
 */
#include "engine/render/MeshBuilder.h"

namespace flycar {

void MeshBuilder::Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                       const glm::vec2& ua, const glm::vec2& ub, const glm::vec2& uc, const glm::vec2& ud,
                       const glm::vec3& normal, const glm::vec4& color) {
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  vertices_.push_back({a, normal, ua, color});
  vertices_.push_back({b, normal, ub, color});
  vertices_.push_back({c, normal, uc, color});
  vertices_.push_back({d, normal, ud, color});
  // The triangles face the way the normal points, whichever way round the corners come.
  glm::vec3 wound = glm::cross(b - a, c - a);
  // When a, b and c lie on one line or two of them coincide, their cross product is nearly zero
  // and tells no direction, so the other triangle decides.
  if (glm::dot(wound, wound) <= 1e-16f) wound = glm::cross(c - a, d - a);
  // For corners (0,0,0), (1,0,0), (1,0,1) the cross product is (0,-1,0); with an upward normal the
  // dot is -1 and the second order is used.
  if (glm::dot(wound, normal) >= 0.0f) indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  else indices_.insert(indices_.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

namespace {
// The unit normal of a triangle, turned to point away from `inside`. A triangle with almost no
// area has no direction of its own and gets +y.
glm::vec3 Facing(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& centre,
                 const glm::vec3& inside) {
  glm::vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  if (len <= 1e-8f) return glm::vec3(0.0f, 1.0f, 0.0f);
  n /= len;
  return glm::dot(n, centre - inside) < 0.0f ? -n : n;
}
}  // namespace

void MeshBuilder::QuadFacing(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                             const glm::vec3& inside, const glm::vec2& uv, const glm::vec4& color) {
  glm::vec3 n = Facing(a, b, c, (a + b + c + d) * 0.25f, inside);
  // The same area limit as in Facing: if the first triangle is flat, the normal comes from a, c, d
  // instead of the +y fallback.
  if (glm::length(glm::cross(b - a, c - a)) <= 1e-8f) n = Facing(a, c, d, (a + b + c + d) * 0.25f, inside);
  Quad(a, b, c, d, uv, uv, uv, uv, n, color);
}

void MeshBuilder::TriangleFacing(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& inside,
                                 const glm::vec2& uv, const glm::vec4& color) {
  const glm::vec3 n = Facing(a, b, c, (a + b + c) / 3.0f, inside);
  // Here the corners themselves are swapped, not the indices, so the stored order can be a, c, b.
  const bool turned = glm::dot(glm::cross(b - a, c - a), n) < 0.0f;
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  vertices_.push_back({a, n, uv, color});
  vertices_.push_back({turned ? c : b, n, uv, color});
  vertices_.push_back({turned ? b : c, n, uv, color});
  indices_.insert(indices_.end(), {base, base + 1, base + 2});
}

// All corners get the same uv, so a texture gives the whole box the colour at one point.
void MeshBuilder::Box(const glm::vec3& center, const glm::vec3& size, const glm::vec2& uv, const glm::vec4& color) {
  const glm::vec3 h = size * 0.5f;
  auto p = [&](float x, float y, float z) { return center + glm::vec3(x * h.x, y * h.y, z * h.z); };
  Quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), uv, uv, uv, uv, {0, 0, 1}, color);
  Quad(p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), uv, uv, uv, uv, {0, 0, -1}, color);
  Quad(p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), uv, uv, uv, uv, {1, 0, 0}, color);
  Quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), uv, uv, uv, uv, {-1, 0, 0}, color);
  Quad(p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1), uv, uv, uv, uv, {0, 1, 0}, color);
  Quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), uv, uv, uv, uv, {0, -1, 0}, color);
}

// Appends a transformed copy of the mesh, as Mesh::Merge does for each part. Reading a mesh that
// is already uploaded fetches its triangles from the GPU.
void MeshBuilder::Add(const Mesh& mesh, const glm::mat4& transform, const glm::vec4& color) {
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
  for (Mesh::Vertex v : mesh.vertices()) {
    v.position = glm::vec3(transform * glm::vec4(v.position, 1.0f));
    const glm::vec3 n = normalMatrix * v.normal;
    v.normal = glm::length(n) > 0.0f ? glm::normalize(n) : v.normal;
    v.color *= color;
    vertices_.push_back(v);
  }
  // A mirroring transform turns the corners' order: turn it back so the faces stay outwards.
  const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
  const auto& idx = mesh.indices();
  // Stops at the last full triangle; one or two left-over indices are ignored.
  for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
    indices_.insert(indices_.end(), {base + idx[i], base + idx[mirrored ? i + 2 : i + 1], base + idx[mirrored ? i + 1 : i + 2]});
}

// The mesh gets copies of the vectors, so the builder keeps its content: later calls add to it
// without changing meshes already built.
std::shared_ptr<Mesh> MeshBuilder::Build() const { return std::make_shared<Mesh>(vertices_, indices_); }

}  // namespace flycar
