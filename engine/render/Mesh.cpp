/*
 * Builds triangle meshes, from simple shapes to many placed meshes merged into one, and moves
 * their data between CPU and GPU. The builders fill vertex and index vectors and hand them to the
 * constructor, which fixes the counts and bounds. GpuHandle then packs and uploads the data on
 * first use and frees the vectors, and reading the triangles later goes through Fetch, which
 * unpacks them again. The mutable members record which side holds the data, so const methods can
 * change it. Upload, read-back and deletion make GL calls, so they need the context to be current
 * on the calling thread.
 */
#include "engine/render/Mesh.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include <epoxy/gl.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/packing.hpp>

#include "engine/render/Window.h"

namespace flycar {

// Moves the centre, then sums the absolute matrix terms to find how far the turned box reaches on
// each axis. Half sizes (1, 2, 3) turned 90 degrees about y become (3, 2, 1); a half size of 1 on
// each axis turned 45 degrees about y reaches 1.41 in x and z. The result encloses the turned box
// but can be larger than the shape in it. It ignores w, so the matrix must be affine.
Bounds Bounds::Transformed(const glm::mat4& m) const {
  const glm::vec3 c = glm::vec3(m * glm::vec4(Center(), 1.0f));
  const glm::vec3 e = Extents();
  glm::vec3 r(0.0f);
  for (int i = 0; i < 3; ++i)
    r[i] = std::abs(m[0][i]) * e.x + std::abs(m[1][i]) * e.y + std::abs(m[2][i]) * e.z;
  return Bounds{c - r, c + r};
}

// The counts are read from the members after the move, which works because the vectors are
// declared before them in the class. The counts outlive the vectors, which the upload empties.
Mesh::Mesh(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices)
    : vertices_(std::move(vertices)), indices_(std::move(indices)), vertexCount_(vertices_.size()),
      indexCount_(indices_.size()) {
  // An empty mesh keeps its default bounds, a box of no size at the origin.
  if (vertices_.empty()) return;
  bounds_.min = bounds_.max = vertices_.front().position;
  for (const auto& v : vertices_) {
    bounds_.min = glm::min(bounds_.min, v.position);
    bounds_.max = glm::max(bounds_.max, v.position);
  }
}

// Once the window is closed, the GL objects are gone with it and no GL call may be made, so the
// names are just dropped.
Mesh::~Mesh() {
  if (vao_ && Window::IsOpen()) {
    GLuint vao = vao_, buffers[2] = {vbo_, ebo_};
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
  }
}

namespace {
using V = Mesh::Vertex;

// Adds a quad (four corners in order around it) with one normal.
void Quad(std::vector<V>& v, std::vector<std::uint32_t>& idx, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
          glm::vec3 n) {
  // Indices count from the vertices already present, so quads can be appended one after another.
  // The corners must run counter-clockwise seen from the side the normal points to; nothing here
  // checks it.
  const auto base = static_cast<std::uint32_t>(v.size());
  v.push_back({a, n, {0, 0}});
  v.push_back({b, n, {1, 0}});
  v.push_back({c, n, {1, 1}});
  v.push_back({d, n, {0, 1}});
  idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}
}  // namespace

// Each face has its own four corners, because a shared corner could hold only one normal and the
// edges would be shaded round. That makes 24 vertices and 36 indices.
std::shared_ptr<Mesh> Mesh::Box(const glm::vec3& size) {
  const glm::vec3 h = size * 0.5f;
  std::vector<V> v;
  std::vector<std::uint32_t> i;
  Quad(v, i, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {0, 0, 1});
  Quad(v, i, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {0, 0, -1});
  Quad(v, i, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {1, 0, 0});
  Quad(v, i, {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}, {-1, 0, 0});
  Quad(v, i, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {0, 1, 0});
  Quad(v, i, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {0, -1, 0});
  return std::make_shared<Mesh>(std::move(v), std::move(i));
}

// Each segment adds a side quad and one triangle for each cap, with no shared vertices: 10
// vertices and 12 indices, so 16 segments give 160 and 192. Fewer than 3 segments would enclose no
// volume, hence the minimum.
std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
  segments = std::max(3, segments);
  const float h = height * 0.5f;
  std::vector<V> v;
  std::vector<std::uint32_t> idx;
  for (int s = 0; s < segments; ++s) {
    const float a0 = glm::two_pi<float>() * s / segments, a1 = glm::two_pi<float>() * (s + 1) / segments;
    const glm::vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
    const auto base = static_cast<std::uint32_t>(v.size());
    // The last segment ends at u = 1 rather than sharing the first one's u = 0, so the texture
    // does not run backwards across the seam.
    const float u0 = static_cast<float>(s) / segments, u1 = static_cast<float>(s + 1) / segments;
    v.push_back({d0 * radius + glm::vec3(0, -h, 0), d0, {u0, 0}});
    v.push_back({d1 * radius + glm::vec3(0, -h, 0), d1, {u1, 0}});
    v.push_back({d1 * radius + glm::vec3(0, h, 0), d1, {u1, 1}});
    v.push_back({d0 * radius + glm::vec3(0, h, 0), d0, {u0, 1}});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    for (float y : {h, -h}) {  // caps
      const auto c = static_cast<std::uint32_t>(v.size());
      const glm::vec3 n(0, y > 0 ? 1.0f : -1.0f, 0);
      v.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
      // The cap takes a disc out of the texture: the centre is at (0.5, 0.5) and the rim half a
      // unit from it.
      v.push_back({d0 * radius + glm::vec3(0, y, 0), n, {0.5f + d0.x * 0.5f, 0.5f + d0.z * 0.5f}});
      v.push_back({d1 * radius + glm::vec3(0, y, 0), n, {0.5f + d1.x * 0.5f, 0.5f + d1.z * 0.5f}});
      if (y > 0) idx.insert(idx.end(), {c, c + 1, c + 2});
      else idx.insert(idx.end(), {c, c + 2, c + 1});  // the bottom cap faces down
    }
  }
  return std::make_shared<Mesh>(std::move(v), std::move(idx));
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth) {
  const float x = width * 0.5f, z = depth * 0.5f;
  std::vector<V> v;
  std::vector<std::uint32_t> i;
  Quad(v, i, {-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}, {0, 1, 0});
  // Those corners run clockwise seen from above: the triangles are turned to face up.
  std::swap(i[1], i[2]);
  std::swap(i[4], i[5]);
  return std::make_shared<Mesh>(std::move(v), std::move(i));
}

// Each segment is a quad from the inner to the outer radius, in an order that faces +y when
// outerRadius is the larger. Each quad spans the whole texture, so the texture repeats once a
// segment.
std::shared_ptr<Mesh> Mesh::Ring(float innerRadius, float outerRadius, int segments) {
  segments = std::max(3, segments);
  std::vector<V> v;
  std::vector<std::uint32_t> idx;
  for (int s = 0; s < segments; ++s) {
    const float a0 = glm::two_pi<float>() * s / segments, a1 = glm::two_pi<float>() * (s + 1) / segments;
    const glm::vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
    Quad(v, idx, d0 * innerRadius, d0 * outerRadius, d1 * outerRadius, d1 * innerRadius, {0, 1, 0});
  }
  return std::make_shared<Mesh>(std::move(v), std::move(idx));
}

std::shared_ptr<Mesh> Mesh::Wedge(const glm::vec3& size) {
  const glm::vec3 h = size * 0.5f;
  std::vector<V> v;
  std::vector<std::uint32_t> i;
  // Bottom, back (full height at -z), slope, and the two triangular sides.
  Quad(v, i, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {0, -1, 0});
  Quad(v, i, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {0, 0, -1});
  // The slope runs along (0, size.y, -size.z), and (0, size.z, size.y) is at right angles to it.
  // For height 1 and depth 2 the normal is (0, 2, 1) normalized, which leans towards +z.
  const glm::vec3 slope = glm::normalize(glm::vec3(0, size.z, size.y));
  Quad(v, i, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, slope);
  for (float x : {-h.x, h.x}) {
    const auto b = static_cast<std::uint32_t>(v.size());
    const glm::vec3 n(x > 0 ? 1.0f : -1.0f, 0, 0);
    v.push_back({{x, -h.y, -h.z}, n, {0, 0}});
    v.push_back({{x, -h.y, h.z}, n, {1, 0}});
    v.push_back({{x, h.y, -h.z}, n, {0, 1}});
    if (x < 0) i.insert(i.end(), {b, b + 1, b + 2});
    else i.insert(i.end(), {b, b + 2, b + 1});  // the right side faces right
  }
  return std::make_shared<Mesh>(std::move(v), std::move(i));
}

// Places each part's vertices in one common space and renumbers its indices. Parts without a mesh
// are skipped, and with no parts the result is an empty mesh. Reading a part that is already
// uploaded brings its data back from the GPU, and the part then keeps that copy.
std::shared_ptr<Mesh> Mesh::Merge(const std::vector<Placed>& parts) {
  std::size_t vertexCount = 0, indexCount = 0;
  for (const auto& p : parts)
    if (p.mesh) {
      vertexCount += p.mesh->vertices().size();
      indexCount += p.mesh->indices().size();
    }
  std::vector<V> v;
  std::vector<std::uint32_t> idx;
  v.reserve(vertexCount);
  idx.reserve(indexCount);
  for (const auto& p : parts) {
    if (!p.mesh) continue;
    // Each part's indices start at 0, so they are shifted by the vertices before it: after a box
    // of 24 vertices, index 0 becomes 24.
    const auto base = static_cast<std::uint32_t>(v.size());
    // Normals need the inverse transpose to stay at right angles to a surface under uneven scale;
    // the plain matrix would tilt them.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(p.transform)));
    for (V vertex : p.mesh->vertices()) {
      vertex.position = glm::vec3(p.transform * glm::vec4(vertex.position, 1.0f));
      const glm::vec3 n = normalMatrix * vertex.normal;
      // If the transformed normal has no usable length, the part's own normal is kept instead of
      // dividing by zero.
      vertex.normal = glm::length(n) > 0.0f ? glm::normalize(n) : vertex.normal;
      vertex.color *= p.color;
      v.push_back(vertex);
    }
    // A mirroring transform turns the corners' order: turn it back so the faces stay outwards.
    const bool mirrored = glm::determinant(glm::mat3(p.transform)) < 0.0f;
    const auto& from = p.mesh->indices();
    for (std::size_t i = 0; i + 2 < from.size(); i += 3)
      idx.insert(idx.end(), {base + from[i], base + from[mirrored ? i + 2 : i + 1], base + from[mirrored ? i + 1 : i + 2]});
  }
  return std::make_shared<Mesh>(std::move(v), std::move(idx));
}

namespace {
// A vertex as the GPU holds it: the normal in 10 bits a component and the colour in half floats,
// 32 bytes against 48. The normal is unit length, so 10 bits keep it within 0.002 of its
// direction; half floats keep colours above 1 (lamps) as they are, within 0.1 %.
struct GpuVertex {
  glm::vec3 position;
  std::uint32_t normal;
  glm::vec2 uv;
  std::uint16_t color[4];
};
// The upload and the read-back size their buffers by this struct, so padding or a new field must
// not slip in unnoticed: 12 + 4 + 8 + 8 bytes.
static_assert(sizeof(GpuVertex) == 32);

GpuVertex Pack(const Mesh::Vertex& v) {
  GpuVertex g{v.position, glm::packSnorm3x10_1x2(glm::vec4(v.normal, 0.0f)), v.uv, {}};
  for (int k = 0; k < 4; ++k) g.color[k] = glm::packHalf1x16(v.color[k]);
  return g;
}

// The reverse of Pack, field by field; a change to one needs the same change in the other.
Mesh::Vertex Unpack(const GpuVertex& g) {
  Mesh::Vertex v;
  v.position = g.position;
  v.normal = glm::vec3(glm::unpackSnorm3x10_1x2(g.normal));
  v.uv = g.uv;
  for (int k = 0; k < 4; ++k) v.color[k] = glm::unpackHalf1x16(g.color[k]);
  return v;
}
}  // namespace

// Meaningful only after the upload, which is what sets the flag; before it the answer is the 32
// bit type.
unsigned Mesh::IndexType() const { return shortIndices_ ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT; }

// Uploads once and returns the same name from then on. It returns 0 without a window or for an
// empty mesh, and tries again at the next call.
unsigned Mesh::GpuHandle() const {
  if (vao_ || !Window::IsOpen() || vertexCount_ == 0) return vao_;
  GLuint vao = 0, buffers[2] = {0, 0};
  glGenVertexArrays(1, &vao);
  glGenBuffers(2, buffers);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  {
    std::vector<GpuVertex> packed;
    packed.reserve(vertices_.size());
    for (const Vertex& v : vertices_) packed.push_back(Pack(v));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(GpuVertex)), packed.data(), GL_STATIC_DRAW);
  }
  // This binding is stored in the vertex array, so it has to be made while the array is bound; a
  // draw then needs only the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  // Indices in 16 bits where every vertex can be named so: half the memory.
  shortIndices_ = vertexCount_ <= 65536;
  // With 65536 vertices the highest index is 65535, which just fits in 16 bits.
  if (shortIndices_) {
    const std::vector<std::uint16_t> narrow(indices_.begin(), indices_.end());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(narrow.size() * sizeof(std::uint16_t)), narrow.data(),
                 GL_STATIC_DRAW);
  } else {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                 indices_.data(), GL_STATIC_DRAW);
  }
  const auto stride = static_cast<GLsizei>(sizeof(GpuVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, position)));
  glEnableVertexAttribArray(1);
  // The packed format must be declared with 4 components although the normal uses three, and
  // GL_TRUE scales the integers back to -1..1.
  glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_HALF_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, color)));
  glBindVertexArray(0);
  vao_ = vao;
  vbo_ = buffers[0];
  ebo_ = buffers[1];
  // Must come after vao_ is set, since the release does nothing while it is 0.
  ReleaseCpuCopy();
  return vao_;
}

// Swapping with an empty vector gives the memory back, which clear() need not do. References
// obtained earlier from vertices() or indices() are empty afterwards.
void Mesh::ReleaseCpuCopy() const {
  if (!vao_ || onGpuOnly_) return;
  std::vector<Vertex>().swap(vertices_);
  std::vector<std::uint32_t>().swap(indices_);
  onGpuOnly_ = true;
}

void Mesh::Fetch() const {
  if (!onGpuOnly_) return;
  // Cleared before the window test, so with the window closed the vectors stay empty for good
  // while the counts keep their values.
  onGpuOnly_ = false;
  if (!Window::IsOpen()) return;  // the GPU copy went with the window
  std::vector<GpuVertex> packed(vertexCount_);
  // Through the copy-read binding, which no vertex array or draw depends on.
  glBindBuffer(GL_COPY_READ_BUFFER, vbo_);
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(vertexCount_ * sizeof(GpuVertex)), packed.data());
  vertices_.reserve(vertexCount_);
  for (const GpuVertex& g : packed) vertices_.push_back(Unpack(g));
  glBindBuffer(GL_COPY_READ_BUFFER, ebo_);
  if (shortIndices_) {
    std::vector<std::uint16_t> narrow(indexCount_);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(indexCount_ * sizeof(std::uint16_t)), narrow.data());
    // Widens the indices back to 32 bits, so readers see one type whatever the GPU holds.
    indices_.assign(narrow.begin(), narrow.end());
  } else {
    indices_.resize(indexCount_);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(indexCount_ * sizeof(std::uint32_t)),
                       indices_.data());
  }
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

const std::vector<Mesh::Vertex>& Mesh::vertices() const {
  Fetch();
  return vertices_;
}

const std::vector<std::uint32_t>& Mesh::indices() const {
  Fetch();
  return indices_;
}

}  // namespace flycar
