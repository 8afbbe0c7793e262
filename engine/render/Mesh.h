#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace flycar {

// An axis-aligned box (min, max corners).
struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 Center() const { return (min + max) * 0.5f; }
  glm::vec3 Extents() const { return (max - min) * 0.5f; }
  // The box around this box moved by a transform.
  Bounds Transformed(const glm::mat4& m) const;
};

// Triangles with normals, texture coordinates and vertex colours. Procedural builders make the
// game's shapes; Merge joins many placed meshes into one so a block of the city is one draw.
// Shared by std::shared_ptr; the GPU copy is made on first draw in windowed runs.
class Mesh {
 public:
  struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec4 color{1.0f};
  };
  // A mesh with a placement, for Merge.
  struct Placed {
    std::shared_ptr<const Mesh> mesh;
    glm::mat4 transform{1.0f};
    glm::vec4 color{1.0f};  // multiplies the vertex colours
  };

  Mesh() = default;
  Mesh(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices);
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // A box of the given full size centred on the origin.
  static std::shared_ptr<Mesh> Box(const glm::vec3& size);
  // An upright cylinder (along y) centred on the origin.
  static std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments = 16);
  // A flat rectangle in the xz plane facing +y, centred on the origin.
  static std::shared_ptr<Mesh> Plane(float width, float depth);
  // A flat ring in the xz plane facing +y (a fan, a wheel rim, a checkpoint hoop lying down).
  static std::shared_ptr<Mesh> Ring(float innerRadius, float outerRadius, int segments = 24);
  // A wedge: a box whose top slopes from full height at -z to zero at +z (ramps, car noses).
  static std::shared_ptr<Mesh> Wedge(const glm::vec3& size);
  // One mesh of many placed meshes.
  static std::shared_ptr<Mesh> Merge(const std::vector<Placed>& parts);

  // The triangles. Once a windowed run has uploaded a mesh, the GPU holds them and the CPU copy
  // is freed; reading them again fetches them back from the GPU (and keeps them).
  const std::vector<Vertex>& vertices() const;
  const std::vector<std::uint32_t>& indices() const;
  std::size_t IndexCount() const { return indexCount_; }
  std::size_t TriangleCount() const { return indexCount_ / 3; }
  const Bounds& bounds() const { return bounds_; }

  // GPU buffers for the renderer (vertex array name, 0 before the first upload). The GPU holds
  // normals in 10 bits a component and colours in half floats: reading the triangles back after
  // the upload gives them within 0.002 (positions and texture coordinates exactly).
  unsigned GpuHandle() const;
  // The GL type of the GPU's indices (16 bits for up to 65536 vertices, else 32), for drawing.
  unsigned IndexType() const;
  // Frees the CPU copy of the vertices and indices once the GPU holds them (the upload does it
  // too); bounds and counts stay. Does nothing before the upload.
  void ReleaseCpuCopy() const;

 private:
  void Fetch() const;
  mutable std::vector<Vertex> vertices_;
  mutable std::vector<std::uint32_t> indices_;
  Bounds bounds_;
  std::size_t vertexCount_ = 0, indexCount_ = 0;
  mutable bool onGpuOnly_ = false;  // the CPU copy was freed after the upload
  mutable bool shortIndices_ = false;  // the GPU's indices are 16 bits
  mutable unsigned vao_ = 0, vbo_ = 0, ebo_ = 0;
};

}  // namespace flycar
