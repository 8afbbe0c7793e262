// Every ready-made shape winds its triangles counter-clockwise about their normals, so the
// renderer can drop back faces.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/MeshBuilder.h"
#include "support/Winding.h"

namespace flycar::test {
namespace {

TEST(WindingTest, BuiltInShapesFaceTheirNormals) {
  const struct {
    const char* name;
    std::shared_ptr<Mesh> mesh;
  } shapes[] = {
      {"box", Mesh::Box({1, 2, 3})},           {"cylinder", Mesh::Cylinder(0.5f, 2.0f, 7)},
      {"plane", Mesh::Plane(4, 2)},            {"ring", Mesh::Ring(1.0f, 2.0f, 9)},
      {"wedge", Mesh::Wedge({1.0f, 0.5f, 2.0f})},
  };
  for (const auto& s : shapes) {
    ASSERT_GT(s.mesh->TriangleCount(), 0u) << s.name;
    EXPECT_EQ(MiswoundTriangles(*s.mesh), 0u) << s.name;
  }
}

// The builder's facing calls work the normal out from where the inside is; the corners may come
// in either order, and the triangles must still face outwards.
TEST(WindingTest, FacingQuadsAndTrianglesWindOutwardsWhicheverOrderTheCornersCome) {
  MeshBuilder m;
  const glm::vec3 inside(0, 0, 0);
  const glm::vec2 uv(0.5f);
  const glm::vec4 white(1.0f);
  // The same wall at x = 1, corners given one way round and the other.
  m.QuadFacing({1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}, inside, uv, white);
  m.QuadFacing({1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}, inside, uv, white);
  m.TriangleFacing({0, 2, 0}, {1, 2, 0}, {0, 2, 1}, inside, uv, white);
  m.TriangleFacing({0, 2, 1}, {1, 2, 0}, {0, 2, 0}, inside, uv, white);
  m.Box({3, 0, 0}, {1, 1, 1}, uv, white);
  m.Add(*Mesh::Box({1, 1, 1}), glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 1.0f, 0.5f)));
  const auto mesh = m.Build();
  EXPECT_EQ(MiswoundTriangles(*mesh), 0u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(mesh->vertices()[i].normal, glm::vec3(1, 0, 0));  // the two walls
}

}  // namespace
}  // namespace flycar::test
