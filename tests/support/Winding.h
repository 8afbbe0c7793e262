#pragma once
#include <cstddef>

#include <glm/glm.hpp>

#include "engine/render/Mesh.h"

namespace flycar::test {

// Triangles of a mesh whose corners do not run counter-clockwise about their own normals (seen
// from the side the normals point to), so that culling back faces would drop a face that is
// meant to be seen. Slivers with no area are not counted.
inline std::size_t MiswoundTriangles(const Mesh& mesh) {
  const auto& v = mesh.vertices();
  const auto& idx = mesh.indices();
  std::size_t faults = 0;
  for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
    const Mesh::Vertex &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
    const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::dot(face, face) < 1e-12f) continue;
    if (glm::dot(face, a.normal + b.normal + c.normal) <= 0.0f) ++faults;
  }
  return faults;
}

}  // namespace flycar::test
