// The window in this process, on SDL's offscreen driver (Mesa llvmpipe, no display needed):
// the canvas follows the window's size and anchored elements follow the canvas.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "engine/Presentation.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Color.h"
#include "engine/render/Quality.h"
#include "engine/render/Render.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/Image.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "support/TestWorld.h"

#if defined(__SANITIZE_ADDRESS__)
// The GL driver allocates inside a library it unloads before exit, which the leak checker cannot
// attribute; this executable only drives windows, so leak checking is off for it alone. The
// engine's own allocations are leak-checked by every other test executable.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace flycar::test {
namespace {

class WindowTest : public WorldTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!Window::Open(1032, 600, "test")) GTEST_SKIP() << "no OpenGL 3.3 context here";
    InstallPresentationSystems(*world, true, false);
  }
  void TearDown() override {
    world.reset();  // GPU objects go while the context lives
    Window::Close();
  }
};

TEST_F(WindowTest, CanvasFollowsTheWindowSizeAndDrawingUsesIt) {
  Node& cam = world->CreateNode("Main Camera");
  cam.AddComponent<Camera>();
  Node& corner = world->CreateNode("Corner");
  corner.AddComponent<UiRect>().Place({1, 1}, {0, 0}, {40, 40});  // top-right corner
  corner.AddComponent<Panel>(Rgba(255, 0, 255));
  Frames(2);
  EXPECT_TRUE(Render::HasWindow());
  EXPECT_GT(Render::LastStats().drawCalls, 0);  // at least the sky
  EXPECT_EQ(Ui::CanvasSize(), glm::vec2(1032, 600));

  // A bigger window scales the interface: 1.5 times the design size keeps the design canvas.
  Window::SetSize(1548, 900);
  Frames(2);
  const glm::ivec2 size = Window::Size();
  if (size != glm::ivec2(1548, 900)) GTEST_SKIP() << "this video driver keeps its size";
  EXPECT_FLOAT_EQ(Window::UiScale(), 1.5f);
  EXPECT_EQ(Ui::CanvasSize(), glm::vec2(1032, 600));
  EXPECT_EQ(corner.GetComponent<UiRect>()->ScreenRect(), (Rect{992, 560, 40, 40}));
  // A wider one keeps the height and gives the interface more width.
  Window::SetSize(1920, 900);
  Frames(2);
  EXPECT_NEAR(Ui::CanvasSize().x, 1280.0f, 0.01f);
  EXPECT_NEAR(Ui::CanvasSize().y, 600.0f, 0.01f);
}

// A frame whose showing is put off (as on a software rasteriser) goes to the screen before the
// next is drawn, and one that is never followed is shown when the showing stops being put off:
// no frame is drawn over one that was never shown, none is left unshown.
TEST_F(WindowTest, AFramePutOffIsShownBeforeTheNextIsDrawn) {
  Node& cam = world->CreateNode("Main Camera");
  cam.AddComponent<Camera>();
  Window::SetDefersPresent(true);
  Frames(1);
  Window::TakeSwapMs();
  Window::Present();
  EXPECT_TRUE(Window::HasPendingFrame());
  Frames(1);
  EXPECT_FALSE(Window::HasPendingFrame());
  Window::Present();
  Window::SetDefersPresent(false);
  EXPECT_FALSE(Window::HasPendingFrame());
  Window::Present();  // at once now
  EXPECT_FALSE(Window::HasPendingFrame());
}

// The interface is laid out for the size the window reports, at once after a switch of full
// screen and after every frame; the drawing fills that size.
// An opaque picture or panel over the whole window hides the 3D view, which is then not drawn;
// one that lets any of it through leaves it drawn.
TEST_F(WindowTest, TheViewUnderAnOpaqueFullWindowPictureIsNotDrawn) {
  world->CreateNode("Main Camera").AddComponent<Camera>();
  auto picture = [](std::uint8_t alpha) {
    return Texture::FromPixels(2, 2, std::vector<std::uint8_t>{9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, alpha, 9, 9, 9, 255},
                               "cover");
  };
  struct Case {
    const char* name;
    bool panel;          // a panel, else a picture
    std::uint8_t alpha;  // of one pixel of the picture
    float inset;         // from the window's edges
    float tintAlpha;
    bool shaped;  // the picture kept to its own shape (bars beside it), the panel's corners rounded
    bool drawn;
  };
  const Case cases[] = {
      {"opaque picture over the window", false, 255, 0.0f, 1.0f, false, false},
      {"one pixel see-through", false, 254, 0.0f, 1.0f, false, true},
      {"a margin", false, 255, 4.0f, 1.0f, false, true},
      {"tinted see-through", false, 255, 0.0f, 0.9f, false, true},
      {"kept to its shape", false, 255, 0.0f, 1.0f, true, true},
      {"opaque panel over the window", true, 255, 0.0f, 1.0f, false, false},
      {"see-through panel", true, 255, 0.0f, 0.9f, false, true},
      {"rounded panel", true, 255, 0.0f, 1.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node& cover = world->CreateNode("Cover");
    cover.AddComponent<UiRect>().Stretch(c.inset);
    Graphic* graphic = nullptr;
    if (c.panel) {
      Panel& panel = cover.AddComponent<Panel>(glm::vec4(0.1f, 0.1f, 0.1f, c.tintAlpha));
      panel.cornerRadius = c.shaped ? 12.0f : 0.0f;
      graphic = &panel;
    } else {
      Image& image = cover.AddComponent<Image>(picture(c.alpha));
      image.color.a = c.tintAlpha;
      image.preserveAspect = c.shaped;
      graphic = &image;
    }
    Frames(2);
    EXPECT_EQ(Render::viewCovered, !c.drawn);
    EXPECT_EQ(Render::LastStats().drawCalls > 0, c.drawn);  // the sky at least, when drawn
    // Hidden again, the view is drawn again.
    graphic->Show(false);
    Frames(1);
    EXPECT_FALSE(Render::viewCovered);
    EXPECT_GT(Render::LastStats().drawCalls, 0);
    world->Destroy(cover);
    Frames(1);
  }
}

TEST_F(WindowTest, TheCanvasFollowsTheWindowThroughAFullScreenSwitch) {
  Node& cam = world->CreateNode("Main Camera");
  cam.AddComponent<Camera>();
  Frames(1);
  auto laidOut = [] { return glm::ivec2(glm::round(Ui::CanvasSize() * Window::UiScale())); };
  EXPECT_EQ(laidOut(), Window::Size());
  Window::SetFullscreen(true);
  EXPECT_EQ(laidOut(), Window::Size());
  Frames(2);
  EXPECT_EQ(laidOut(), Window::Size());
  const auto shot = std::filesystem::temp_directory_path() / ("flycar-full-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(Window::SaveScreenshot(shot));
  const auto picture = Texture::Load(shot);
  std::filesystem::remove(shot);
  ASSERT_TRUE(picture);
  EXPECT_EQ(glm::ivec2(picture->width(), picture->height()), Window::Size());
  Window::SetFullscreen(false);
  EXPECT_EQ(laidOut(), Window::Size());
}

TEST_F(WindowTest, TheWindowComesBackAtTheSizeAndModeItWasLeftIn) {
  Window::SetSize(1280, 720);
  Frames(1);
  if (Window::Size() != glm::ivec2(1280, 720)) GTEST_SKIP() << "this video driver keeps its size";
  world.reset();
  Window::Close();
  EXPECT_EQ(Settings::GetInt(Window::kWidthKey), 1280);
  EXPECT_EQ(Settings::GetInt(Window::kHeightKey), 720);
  EXPECT_EQ(Settings::GetInt(Window::kFullscreenKey), 0);
  ASSERT_TRUE(Window::Open(1032, 600, "test"));
  EXPECT_EQ(Window::Size(), glm::ivec2(1280, 720));

  // Full screen is remembered too, with the windowed size to return to.
  Window::SetFullscreen(true);
  Window::Close();
  EXPECT_EQ(Settings::GetInt(Window::kFullscreenKey), 1);
  EXPECT_EQ(Settings::GetInt(Window::kWidthKey), 1280);
  ASSERT_TRUE(Window::Open(1032, 600, "test"));
  EXPECT_TRUE(Window::IsFullscreen());
  Window::SetFullscreen(false);
  Window::Close();
  Settings::SetInt(Window::kWidthKey, 5);  // nonsense in the store: the size asked for
  ASSERT_TRUE(Window::Open(1032, 600, "test"));
  EXPECT_EQ(Window::Size(), glm::ivec2(1032, 600));
}

TEST_F(WindowTest, StaticBlocksMergePerParentAndHiddenMeshesAreCulled) {
  Node& cam = world->CreateNode("Main Camera");
  cam.AddComponent<Camera>();
  const auto box = Mesh::Box({1, 1, 1});
  const auto grey = Material::Make(Rgba(128, 128, 128)), red = Material::Make(Rgba(200, 0, 0));
  Node& block = world->CreateNode("Block");
  block.SetPosition({0, 0, 30});
  for (int i = 0; i < 20; ++i) {
    Node& b = block.CreateChild("Building");
    b.SetLocalPosition({static_cast<float>(i % 5) * 2 - 4, 0, static_cast<float>(i / 5) * 2});
    b.AddComponent<MeshRenderer>(box, i < 15 ? grey : red, true);
  }
  Node& behind = world->CreateNode("Behind");
  behind.SetPosition({0, 0, -30});
  behind.AddComponent<MeshRenderer>(box, grey);
  Frames(1);
  const auto& s = Render::LastStats();
  EXPECT_EQ(world->GetSystem<RenderSystem>()->StaticBatchCount(), 2u);  // one per material
  EXPECT_EQ(s.drawCalls, 1 + 2);                                        // the sky and the two batches
  EXPECT_EQ(s.culled, 1);                                               // the box behind the camera
  EXPECT_EQ(s.triangles, 1 + 20 * box->TriangleCount());
  // Moving the block's parent carries its batches; turning away culls them.
  cam.SetEulerAngles({0, 180, 0});
  Frames(1);
  EXPECT_EQ(s.culled, 2);
  EXPECT_EQ(s.drawCalls, 1 + 1);
  // Removing one building merges that parent again.
  world->Destroy(*block.children().front());
  Frames(2);
  EXPECT_EQ(world->GetSystem<RenderSystem>()->StaticBatchCount(), 2u);
  cam.SetEulerAngles({0, 0, 0});
  Frames(1);
  EXPECT_EQ(s.triangles, 1 + 19 * box->TriangleCount());
}

// Moving meshes that share a mesh and a material are one draw call, each visible copy drawn at
// its own placement; copies out of view are culled one by one.
TEST_F(WindowTest, MovingCopiesOfAMeshAreOneDrawCallPerMaterial) {
  Node& cam = world->CreateNode("Main Camera");
  cam.AddComponent<Camera>();
  Render::fog = false;
  const auto box = Mesh::Box({1, 1, 1});
  const auto grey = Material::Make(Rgba(128, 128, 128)), red = Material::Make(Rgba(255, 0, 0), glm::vec3(1, 0, 0));
  std::vector<Node*> cars;
  for (int i = 0; i < 40; ++i) {  // a row of grey boxes in view, ten more behind the camera
    Node& car = world->CreateNode("Car");
    car.SetPosition({static_cast<float>(i % 8) * 1.5f - 5.25f, static_cast<float>(i / 8) * 1.5f - 3.0f, 20.0f});
    car.AddComponent<MeshRenderer>(box, grey);
    cars.push_back(&car);
  }
  for (int i = 0; i < 10; ++i) {
    Node& n = world->CreateNode("Behind");
    n.SetPosition({static_cast<float>(i), 0, -20});
    n.AddComponent<MeshRenderer>(box, grey);
  }
  Node& marker = world->CreateNode("Marker");  // red, scaled up, right of the row
  marker.SetPosition({9, 0, 20});
  marker.SetLocalScale(glm::vec3(2.0f));
  marker.AddComponent<MeshRenderer>(box, red);
  Frames(1);
  const auto& s = Render::LastStats();
  EXPECT_EQ(s.drawCalls, 1 + 2);  // the sky, the grey copies, the red one
  EXPECT_EQ(s.culled, 10);
  EXPECT_EQ(s.triangles, 1 + 41 * box->TriangleCount());

  // Each copy is drawn where its node is: red at the marker, grey at a box, sky between.
  const auto shot = std::filesystem::temp_directory_path() / ("flycar-instances-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(Window::SaveScreenshot(shot));
  const auto picture = Texture::Load(shot);
  std::filesystem::remove(shot);
  ASSERT_TRUE(picture);
  const glm::ivec2 size = Window::Size();
  const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  const glm::mat4 viewProj = cam.GetComponent<Camera>()->ProjectionMatrix(aspect) * cam.GetComponent<Camera>()->ViewMatrix();
  auto pixelAt = [&](const glm::vec3& p) {
    const glm::vec4 c = viewProj * glm::vec4(p, 1.0f);
    const int x = static_cast<int>((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(size.x));
    const int y = static_cast<int>((0.5f - c.y / c.w * 0.5f) * static_cast<float>(size.y));
    const std::uint32_t v = picture->PixelAt(x, y);
    return glm::ivec3(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
  };
  const glm::ivec3 atMarker = pixelAt({9, 0, 19}), atBox = pixelAt(cars[9]->position() - glm::vec3(0, 0, 0.5f)),
                   between = pixelAt({7.0f, 0, 20});
  EXPECT_GT(atMarker.r, 200);
  EXPECT_LT(atMarker.g, 60);
  EXPECT_NEAR(atBox.r, atBox.g, 8);  // grey
  EXPECT_NEAR(atBox.g, atBox.b, 8);
  EXPECT_NE(between, atBox);

  // The GPU holds the drawn mesh; reading its triangles fetches them back whole.
  const auto fresh = Mesh::Box({1, 1, 1});
  EXPECT_EQ(box->vertices().size(), fresh->vertices().size());
  EXPECT_EQ(box->indices(), fresh->indices());
  EXPECT_EQ(box->vertices().back().position, fresh->vertices().back().position);

  // Moving one copy out of view culls it alone.
  cars[0]->SetPosition({0, 0, -20});
  Frames(1);
  EXPECT_EQ(s.drawCalls, 1 + 2);
  EXPECT_EQ(s.culled, 11);
  EXPECT_EQ(s.triangles, 1 + 40 * box->TriangleCount());
}

// The GPU holds a mesh's normals in 10 bits and its colours in half floats, and its indices in
// 16 bits up to 65536 vertices: read back, the triangles are the ones given, within that
// precision, below and above the 16-bit limit.
TEST_F(WindowTest, AMeshReadBackFromTheGpuIsTheMeshGivenWithinItsPrecision) {
  for (const std::size_t count : {std::size_t{300}, std::size_t{70000}}) {
    SCOPED_TRACE(testing::Message() << count << " vertices");
    std::vector<Mesh::Vertex> vertices(count);
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < count; ++i) {
      const float t = static_cast<float>(i);
      Mesh::Vertex& v = vertices[i];
      v.position = {t * 0.25f, std::sin(t), -t};
      v.normal = glm::normalize(glm::vec3(std::cos(t), std::sin(t * 0.7f) - 0.3f, std::sin(t)));
      v.uv = {t / 16.0f, 40.0f - t / 8.0f};  // tiling coordinates run far outside 0..1
      v.color = {std::fmod(t * 0.37f, 1.0f), 0.5f, 2.5f, 1.0f};  // lamps are brighter than 1
      if (i >= 2) indices.insert(indices.end(), {static_cast<std::uint32_t>(count - 1 - i), static_cast<std::uint32_t>(i - 1),
                                                 static_cast<std::uint32_t>(i)});
    }
    const Mesh mesh(vertices, indices);
    ASSERT_NE(mesh.GpuHandle(), 0u);
    EXPECT_EQ(mesh.IndexType(), count <= 65536 ? GLenum{GL_UNSIGNED_SHORT} : GLenum{GL_UNSIGNED_INT});
    EXPECT_EQ(mesh.indices(), indices);
    const auto& back = mesh.vertices();
    ASSERT_EQ(back.size(), count);
    for (std::size_t i = 0; i < count; i += 97) {
      SCOPED_TRACE(testing::Message() << "vertex " << i);
      EXPECT_EQ(back[i].position, vertices[i].position);
      EXPECT_EQ(back[i].uv, vertices[i].uv);
      EXPECT_LT(glm::distance(back[i].normal, vertices[i].normal), 0.004f);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[i].color[k], vertices[i].color[k], 0.002f * vertices[i].color[k] + 1e-4f);
    }
  }
}

// The size of a GPU texture's level 0 and its highest level.
struct GpuLevels {
  GLint width = 0, height = 0, maxLevel = 0;
  std::vector<std::uint8_t> top;     // level 0's pixels
  std::vector<std::uint8_t> bottom;  // the highest level's
};
GpuLevels ReadGpuLevels(GLuint id) {
  GpuLevels r;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &r.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &r.height);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &r.maxLevel);
  r.top.resize(static_cast<std::size_t>(r.width) * r.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.top.data());
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, r.maxLevel, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, r.maxLevel, GL_TEXTURE_HEIGHT, &h);
  r.bottom.resize(static_cast<std::size_t>(w) * h * 4);
  glGetTexImage(GL_TEXTURE_2D, r.maxLevel, GL_RGBA, GL_UNSIGNED_BYTE, r.bottom.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return r;
}

// A far-seen painted picture starts at its half-size level (from its half-size painter) on the
// GPU at the low preset only, its chain going on down from there; other pictures and presets
// keep the full size, and a picture drawn at one size has no smaller levels.
TEST_F(WindowTest, AFarSeenPictureIsKeptFromHalfSizeAtTheLowPreset) {
  constexpr int kW = 8, kH = 4;
  std::vector<std::uint8_t> rgba(kW * kH * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 37) % 251);
  const std::vector<Texture::Level> chain = Texture::MakeMipmaps(rgba, kW, kH);
  const auto chainLevels = static_cast<GLint>(chain.size());
  struct Case {
    Quality::Choice preset;
    bool painted, halfAtLow, singleLevel;
    int width;
    GLint maxLevel;
  };
  for (const Case c : {Case{Quality::Choice::Low, true, true, false, kW / 2, chainLevels - 1},
                       Case{Quality::Choice::Low, false, true, false, kW, chainLevels},  // cannot be remade
                       Case{Quality::Choice::Low, true, false, false, kW, chainLevels},
                       Case{Quality::Choice::Medium, true, true, false, kW, chainLevels},
                       Case{Quality::Choice::High, true, true, false, kW, chainLevels},
                       Case{Quality::Choice::High, true, false, true, kW, 0}}) {
    SCOPED_TRACE(testing::Message() << "preset " << static_cast<int>(c.preset) << ", painted " << c.painted
                                    << ", half at low " << c.halfAtLow << ", single level " << c.singleLevel);
    Quality::SetCommandLine(c.preset);
    auto texture = c.painted ? Texture::Painted(kW, kH, [rgba] { return rgba; }, "far")
                             : Texture::FromPixels(kW, kH, rgba, "far");
    ASSERT_TRUE(texture);
    if (c.halfAtLow) texture->SetHalfSizeAtLow([chain] { return chain[0].rgba; });
    if (c.singleLevel) texture->SetSingleLevel();
    const GLuint id = texture->GpuHandle();
    ASSERT_NE(id, 0u);
    const GpuLevels gpu = ReadGpuLevels(id);
    EXPECT_EQ(gpu.width, c.width);
    EXPECT_EQ(gpu.height, c.width * kH / kW);
    EXPECT_EQ(gpu.maxLevel, c.maxLevel);  // down to 1 x 1, or the full size alone
    EXPECT_EQ(gpu.top, c.width < kW ? chain[0].rgba : rgba);
    EXPECT_EQ(gpu.bottom, c.singleLevel ? rgba : chain.back().rgba);  // every level uploaded
  }
  Quality::Reset();
}

// A switch up from the low preset during a run brings the half-size picture back to its full
// size (painted again on a worker, swapped in when done); a switch down keeps what is there.
TEST_F(WindowTest, AFarSeenPictureComesBackToFullSizeWhenThePresetGoesUp) {
  constexpr int kW = 16, kH = 8;
  std::vector<std::uint8_t> rgba(kW * kH * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 53) % 241);
  std::atomic<int> paints = 0;
  Quality::SetCommandLine(Quality::Choice::Low);
  auto texture = Texture::Painted(kW, kH, [rgba, &paints] { ++paints; return rgba; }, "far");
  ASSERT_TRUE(texture);
  const std::vector<std::uint8_t> halfSize = Texture::MakeMipmaps(rgba, kW, kH)[0].rgba;
  texture->SetHalfSizeAtLow([halfSize] { return halfSize; });
  const GLuint half = texture->GpuHandle();
  ASSERT_NE(half, 0u);
  EXPECT_EQ(ReadGpuLevels(half).width, kW / 2);
  EXPECT_EQ(ReadGpuLevels(half).top, halfSize);
  EXPECT_EQ(texture->GpuHandle(), half);  // at low it stays as it is
  EXPECT_EQ(paints, 0);  // the full size was never painted

  ASSERT_TRUE(Quality::ApplySetting("medium"));
  GLuint id = texture->GpuHandle();
  for (int i = 0; i < 500 && id == half; ++i) {  // the worker paints it meanwhile (at most 5 s)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    id = texture->GpuHandle();
  }
  ASSERT_NE(id, 0u);
  const GpuLevels full = ReadGpuLevels(id);
  EXPECT_EQ(full.width, kW);
  EXPECT_EQ(full.height, kH);
  EXPECT_EQ(full.maxLevel, static_cast<GLint>(Texture::MakeMipmaps(rgba, kW, kH).size()));
  EXPECT_EQ(full.top, rgba);
  EXPECT_EQ(paints, 1);

  ASSERT_TRUE(Quality::ApplySetting("low"));
  EXPECT_EQ(texture->GpuHandle(), id);
  EXPECT_EQ(ReadGpuLevels(id).width, kW);
  EXPECT_EQ(paints, 1);
  Quality::Reset();
}

}  // namespace
}  // namespace flycar::test
