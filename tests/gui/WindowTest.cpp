// The window in this process, on SDL's offscreen driver (Mesa llvmpipe, no display needed):
// the canvas follows the window's size and anchored elements follow the canvas.
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/Presentation.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Color.h"
#include "engine/render/Render.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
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

}  // namespace
}  // namespace flycar::test
