/*
 * Checks mesh building, picture decoding and mipmaps, and the decisions about what gets drawn,
 * without a window or GPU objects. The mesh, texture and WorthDrawing tests call plain functions
 * and compare numbers worked out by hand. The RenderTest cases need nodes, so they run in a world
 * with the presentation systems installed and ask cameras and renderers what they would show. Many
 * tests loop over a table of named cases, and the name is attached to a failure to tell which row
 * broke.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Presentation.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Render.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "support/TestWorld.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace flycar::test {
namespace {

// Compares each component on its own. A failure is reported at these lines rather than at the
// caller's, so callers in a loop add a SCOPED_TRACE.
void ExpectVec(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(MeshTest, BuildersMakeClosedShapesOfTheirSize) {
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    std::size_t triangles;
    glm::vec3 min, max;
  };
  // Triangle counts follow from the shapes: a box has 6 faces of 2, a cylinder has 2 side
  // triangles and 1 in each cap per segment, a ring 2 per segment, and a wedge 3 rectangles of 2
  // plus 2 triangular ends, which makes 8. The shapes are centred on the origin, so a box of size
  // 2, 4, 6 reaches 1, 2, 3 each way.
  const Case cases[] = {
      {"box", Mesh::Box({2, 4, 6}), 12, {-1, -2, -3}, {1, 2, 3}},
      {"plane", Mesh::Plane(10, 20), 2, {-5, 0, -10}, {5, 0, 10}},
      {"cylinder", Mesh::Cylinder(1, 2, 8), 8 * 4, {-1, -1, -1}, {1, 1, 1}},
      {"ring", Mesh::Ring(1, 2, 4), 4 * 2, {-2, 0, -2}, {2, 0, 2}},
      {"wedge", Mesh::Wedge({2, 2, 2}), 8, {-1, -1, -1}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.mesh->TriangleCount(), c.triangles);
    ExpectVec(c.mesh->bounds().min, c.min);
    ExpectVec(c.mesh->bounds().max, c.max);
    for (const auto& v : c.mesh->vertices()) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    // An index equal to the vertex count would already read past the end of the vertices.
    for (auto i : c.mesh->indices()) EXPECT_LT(i, c.mesh->vertices().size());
  }
}

TEST(MeshTest, MergePlacesEveryPartAndKeepsItsTriangles) {
  const auto box = Mesh::Box({1, 1, 1});
  std::vector<Mesh::Placed> parts;
  for (int i = 0; i < 3; ++i)
    parts.push_back({box, glm::translate(glm::mat4(1.0f), glm::vec3(10.0f * i, 0, 0)), glm::vec4(0.5f)});
  // A rotated, scaled part keeps unit normals.
  parts.push_back({box, glm::scale(glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)), glm::vec3(2, 1, 1))});
  const auto merged = Mesh::Merge(parts);
  EXPECT_EQ(merged->TriangleCount(), 4 * box->TriangleCount());
  EXPECT_EQ(merged->vertices().size(), 4 * box->vertices().size());
  // The third box sits at x = 20 and is 1 wide, so its right face is at 20.5. The turned part
  // stays near the origin and does not affect this maximum.
  EXPECT_NEAR(merged->bounds().max.x, 20.5f, 1e-4f);
  EXPECT_EQ(merged->vertices().front().color, glm::vec4(0.5f));
  for (const auto& v : merged->vertices()) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
  // Indices of later parts point at their own vertices.
  EXPECT_EQ(merged->indices()[box->indices().size()], box->indices()[0] + box->vertices().size());
}

TEST(MeshTest, BoundsFollowATransform) {
  const Bounds b{{-1, -1, -1}, {1, 1, 1}};
  // The matrix turns the box about its own centre first and then moves it, so the centre lands
  // exactly on (5, 0, 0). The new bounds enclose the turned corners: cos 45° + sin 45° = 1.414
  // along x, while y is untouched by a turn about y.
  const auto turned = b.Transformed(glm::rotate(glm::translate(glm::mat4(1.0f), {5, 0, 0}), glm::radians(45.0f), {0, 1, 0}));
  ExpectVec(turned.Center(), {5, 0, 0});
  EXPECT_NEAR(turned.Extents().x, std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(turned.Extents().y, 1.0f, 1e-4f);
}

TEST(TextureTest, DecodesPicturesAndRefusesHostileOnes) {
  // A 3 × 2 PNG made here.
  const std::uint8_t rgba[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                        9, 9, 9, 255, 8, 8, 8, 128, 7, 7, 7, 0};
  std::vector<std::uint8_t> png;
  // stb hands over encoded bytes through this callback. Appending keeps the result right however
  // many pieces they come in.
  auto write = [](void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  ASSERT_TRUE(stbi_write_png_to_func(write, &png, 3, 2, 4, rgba, 3 * 4));
  const auto t = Texture::Decode(png, "tiny");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width(), 3);
  EXPECT_EQ(t->height(), 2);
  EXPECT_EQ(t->PixelAt(1, 0), 0xFF00FF00u);  // green, top row
  // Alpha is the top byte of the packed pixel; this one was written above as 8, 8, 8, 128.
  EXPECT_EQ(t->PixelAt(1, 1) >> 24, 128u);
  EXPECT_EQ(t->GpuHandle(), 0u);  // headless: no GPU object

  const std::string garbage = "<html>not a picture</html>";
  EXPECT_FALSE(Texture::Decode(std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())));
  // Wider than the cap: refused from its header, before its pixels are read.
  std::vector<std::uint8_t> wide;
  // A single row keeps the picture small and puts the width alone over the cap.
  std::vector<std::uint8_t> row(4097 * 4, 200);
  ASSERT_TRUE(stbi_write_png_to_func(write, &wide, 4097, 1, 4, row.data(), 4097 * 4));
  EXPECT_FALSE(Texture::Decode(wide, "wide"));
  // 2 x 2 pixels of 4 channels need 16 bytes, so 3 are refused.
  EXPECT_FALSE(Texture::FromPixels(2, 2, std::vector<std::uint8_t>(3)));
}

// The mipmap chain halves each side down to 1 x 1 (an odd side rounds down, a side of 1 stays
// 1), each texel the mean of the 2 x 2 texels above it.
TEST(TextureTest, MipmapChainHalvesToOneTexelAveragingTheLevelAbove) {
  const int w = 5, h = 2;
  // Each channel k is k higher than the first, so a mix-up of channels shows in the results.
  // Column 4 is the odd one out and is dropped by the halving. Its values in row 1 wrap past 255
  // (160 + 100 = 260 becomes 4), which would upset the averages if it were read.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) px[(static_cast<std::size_t>(y) * w + x) * 4 + k] = static_cast<std::uint8_t>(x * 40 + y * 100 + k);
  const auto levels = Texture::MakeMipmaps(px, w, h);
  // The full-size picture is not part of the result: the first entry is already halved, 5 x 2 to 2
  // x 1, and the second is 1 x 1. That is why a 1 x 1 picture gives an empty chain below.
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].width, 2);
  EXPECT_EQ(levels[0].height, 1);
  EXPECT_EQ(levels[1].width, 1);
  EXPECT_EQ(levels[1].height, 1);
  // Level 1, texel (1, 0): columns 2 and 3 of rows 0 and 1: (80 + 120 + 180 + 220) / 4.
  EXPECT_EQ(levels[0].rgba[4], 150);
  EXPECT_EQ(levels[0].rgba[4 + 3], 153);
  EXPECT_EQ(levels[1].rgba[0], (70 + 150 + 1) / 2);  // the mean of level 1's two texels
  EXPECT_TRUE(Texture::MakeMipmaps({1, 2, 3, 4}, 1, 1).empty());
  // 8 halves to 4, 2 and 1, so three levels, while the width stays 1.
  const auto tall = Texture::MakeMipmaps(std::vector<std::uint8_t>(1 * 8 * 4, 9), 1, 8);
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(tall.back().width, 1);
  EXPECT_EQ(tall.back().height, 1);
  // The mean of equal texels is the same value. Counting the missing second column as zero would
  // darken it.
  EXPECT_EQ(tall.back().rgba, std::vector<std::uint8_t>(4, 9));
}

class RenderTest : public WorldTest {
 protected:
  // Same installation as in the animation tests; the tests below add their own cameras and
  // renderers.
  RenderTest() { InstallPresentationSystems(*world, true, false); }
};

TEST_F(RenderTest, HeadlessRunsKeepStateButMakeNoGpuObjects) {
  EXPECT_FALSE(Render::HasWindow());
  Node& cam = world->CreateNode("Main Camera");
  auto& camera = cam.AddComponent<Camera>();
  cam.SetPosition({0, 0, -10});
  auto& r = world->CreateNode("Box").AddComponent<MeshRenderer>(Mesh::Box({1, 1, 1}), nullptr);
  Frames(3);
  EXPECT_EQ(Camera::Main(), &camera);
  EXPECT_EQ(r.mesh->GpuHandle(), 0u);
  EXPECT_EQ(Render::LastStats().drawCalls, 0);
  // The camera still projects: the origin is at the centre of the screen, 10 m ahead.
  const glm::vec3 p = camera.WorldToScreenPoint({0, 0, 0}, 1032, 600);
  // Half of 1032 and half of 600. The z of a screen point is the distance ahead of the camera in
  // metres, not a 0 to 1 depth.
  EXPECT_NEAR(p.x, 516.0f, 1e-3f);
  EXPECT_NEAR(p.y, 300.0f, 1e-3f);
  EXPECT_NEAR(p.z, 10.0f, 1e-3f);
  // Right of the camera is right on the screen.
  EXPECT_GT(camera.WorldToScreenPoint({1, 0, 0}, 1032, 600).x, 516.0f);
  // Screen y grows upward, so a point higher in the world gets a larger y.
  EXPECT_GT(camera.WorldToScreenPoint({0, 1, 0}, 1032, 600).y, 300.0f);
}

TEST_F(RenderTest, SetSkyChangesTheSceneSkyAtOnce) {
  auto night = std::make_shared<SkyMaterial>();
  night->name = "Night";
  night->stars = true;
  EXPECT_EQ(Render::Sky()->name, "Default");
  Render::SetSky(night);
  EXPECT_EQ(Render::Sky()->name, "Night");
  // Null brings back the default sky instead of leaving the scene without one.
  Render::SetSky(nullptr);
  EXPECT_EQ(Render::Sky()->name, "Default");
}

}  // namespace
}  // namespace flycar::test

namespace flycar::test {
namespace {

TEST_F(RenderTest, CameraSeesOnlyWhatIsInsideItsFrustum) {
  Node& n = world->CreateNode("Main Camera");
  auto& camera = n.AddComponent<Camera>();
  // The angle is the vertical one. At 20 m the view reaches 20 * tan 30° = 11.5 m up and, at 16:9,
  // 20.5 m sideways. The box centred at x = -21 spans -22 to -20 and so crosses the left edge.
  camera.fieldOfView = 60.0f;
  camera.farClip = 500.0f;
  auto box = [](glm::vec3 c) { return Bounds{c - glm::vec3(1.0f), c + glm::vec3(1.0f)}; };
  struct Case {
    const char* where;
    glm::vec3 centre;
    bool seen;
  };
  for (const Case c : {Case{"ahead", {0, 0, 20}, true}, Case{"behind", {0, 0, -20}, false},
                       Case{"beyond the far plane", {0, 0, 520}, false}, Case{"far to the right", {60, 0, 20}, false},
                       Case{"straddling the left edge", {-21, 0, 20}, true}, Case{"above", {0, 40, 20}, false}}) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(camera.CanSee(box(c.centre), 16.0f / 9.0f), c.seen);
  }
  n.SetEulerAngles({0, 180, 0});  // turned round: what was behind is ahead
  EXPECT_TRUE(camera.CanSee(box({0, 0, -20}), 16.0f / 9.0f));
  EXPECT_FALSE(camera.CanSee(box({0, 0, 20}), 16.0f / 9.0f));
}

// A 600-pixel-high screen with a 60 degree view: one metre at one metre is about 520 pixels.
TEST(WorthDrawingTest, SpecksAndWhatThePassedFogHidesAreNotDrawn) {
  const float pixelsPerMetre = 600.0f / (2.0f * std::tan(glm::radians(30.0f)));
  auto box = [](glm::vec3 c, float half) { return Bounds{c - glm::vec3(half), c + glm::vec3(half)}; };
  struct Case {
    const char* what;
    Bounds box;
    // Zero means no fog, so nothing is dropped for its distance.
    float fogEnd;
    bool drawn;
  };
  // The pixel sizes in the names measure the box from corner to corner: a half side of 0.35 gives
  // a diagonal of 0.7 * 1.73 = 1.21 m, which is 1.21 * 520 / 400 = 1.6 pixels at 400 m and 4.2 at
  // 150 m. Fog is judged by the nearest point of the box, not its centre: the car at 701 m begins
  // at 699 and is drawn, the district at 900 m begins at 750 and is not. The tower's box contains
  // the eye, so its distance is zero.
  for (const Case c : {
           Case{"a car nearby", box({0, 0, 30}, 2.0f), 700.0f, true},
           Case{"the eye inside the box", box({0, 0, 0}, 1.0f), 700.0f, true},
           Case{"a wheel nut 500 m away (under a pixel)", box({0, 0, 500}, 0.02f), 0.0f, false},
           Case{"a wheel 150 m away (4 pixels)", box({0, 0, 150}, 0.35f), 0.0f, true},
           Case{"a wheel 400 m away (1.6 pixels)", box({0, 0, 400}, 0.35f), 0.0f, false},
           Case{"a car past the fog's end", box({0, 0, 720}, 2.0f), 700.0f, false},
           Case{"the same car without fog", box({0, 0, 720}, 2.0f), 0.0f, true},
           Case{"a car straddling the fog's end", box({0, 0, 701}, 2.0f), 700.0f, true},
           Case{"a district wholly past the fog's end", box({0, 0, 900}, 150.0f), 700.0f, false},
           Case{"a district reaching into the fog", box({0, 0, 800}, 150.0f), 700.0f, true},
           Case{"a tower beside the camera, its top past the fog's end", box({0, 350, 0}, 400.0f), 700.0f, true},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WorthDrawing(c.box, glm::vec3(0.0f), pixelsPerMetre, c.fogEnd), c.drawn);
  }
}

}  // namespace
}  // namespace flycar::test

namespace flycar::test {
namespace {

// A car with a far look from 70 m on (42 m at a detail scale of 0.6), and a part that goes.
TEST_F(RenderTest, MovingMeshesChangeToTheirFarLookBeyondTheirDistance) {
  // Two separate meshes, so comparing pointers tells which look was chosen.
  const auto near = Mesh::Box({1, 1, 1}), far = Mesh::Box({2, 2, 2});
  Node& car = world->CreateNode("car");
  car.SetPosition({0, 0, 50});
  auto& look = car.AddComponent<MeshRenderer>(near, nullptr);
  auto& trim = car.CreateChild("trim").AddComponent<MeshRenderer>(near, nullptr);
  look.farMesh = far;
  look.farDistance = 70.0f;
  trim.farDistance = 70.0f;  // no far mesh: not drawn beyond
  // The car stands at z = 50, so an eye at z = -30 is 80 m away. A null part means that nothing is
  // drawn for it.
  const struct {
    glm::vec3 eye;
    float detail;
    const Mesh *body, *part;
  } cases[] = {
      {{0, 0, 0}, 1.0f, near.get(), near.get()},    // 50 m
      {{0, 0, -30}, 1.0f, far.get(), nullptr},      // 80 m
      {{0, 0, 0}, 0.6f, far.get(), nullptr},        // 50 m past 42 m
      {{0, 0, 10}, 0.6f, near.get(), near.get()},   // 40 m
  };
  for (const auto& c : cases) {
    EXPECT_EQ(look.MeshSeenFrom(c.eye, c.detail), c.body) << c.eye.z << " " << c.detail;
    EXPECT_EQ(trim.MeshSeenFrom(c.eye, c.detail), c.part) << c.eye.z << " " << c.detail;
  }
  // The far mesh is still set and the eye is 1050 m away, yet a distance of zero keeps the near
  // mesh.
  look.farDistance = 0.0f;  // no far look
  EXPECT_EQ(look.MeshSeenFrom({0, 0, -1000}, 1.0f), near.get());
}

}  // namespace
}  // namespace flycar::test
