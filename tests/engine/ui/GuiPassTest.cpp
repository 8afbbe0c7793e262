#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/render/Texture.h"
#include "engine/ui/Gui.h"
#include "engine/ui/UiSystem.h"

namespace flycar::test {
namespace {

// Draws a full-screen texture at a depth with an alpha, like a fade overlay.
class Overlay : public Component {
 public:
  int depth = 0;
  float alpha = 1.0f;
  std::shared_ptr<const Texture> texture = Texture::Solid(2, 2, 0, 0, 0);
  int passes = 0;
  void OnGui(Gui& gui) override {
    ++passes;
    EXPECT_EQ(gui.depth, 0);  // every component starts from the defaults
    EXPECT_EQ(gui.color, glm::vec4(1.0f));
    gui.color = glm::vec4(glm::vec3(gui.color), alpha);
    gui.depth = depth;
    gui.DrawTexture(Rect{0, 0, gui.ScreenWidth(), gui.ScreenHeight()}, texture);
  }
};

TEST_F(UiTest, ImmediateModePassesDrawnByDepthWithTheirAlpha) {
  auto& fade = world->CreateNode("Fade").AddComponent<Overlay>();
  fade.depth = -1000;
  fade.alpha = 0.25f;
  auto& hud = world->CreateNode("Hud").AddComponent<Overlay>();
  hud.depth = 5;
  auto& middle = world->CreateNode("Middle").AddComponent<Overlay>();
  middle.depth = 0;
  middle.alpha = 0.5f;
  Frames(1);
  const Gui& gui = world->GetSystem<UiSystem>()->gui();
  const auto drawn = gui.SortedCommands();
  ASSERT_EQ(drawn.size(), 3u);
  // Highest depth first, lowest last (on top).
  EXPECT_EQ(drawn[0].depth, 5);
  EXPECT_EQ(drawn[1].depth, 0);
  EXPECT_EQ(drawn[2].depth, -1000);
  EXPECT_FLOAT_EQ(drawn[2].color.a, 0.25f);
  EXPECT_FLOAT_EQ(drawn[1].color.a, 0.5f);
  EXPECT_EQ(drawn[2].rect, (Rect{0, 0, Ui::kDesignWidth, Ui::kDesignHeight}));
  // Once per frame; a disabled component gets no pass.
  hud.SetEnabled(false);
  Frames(2);
  EXPECT_EQ(fade.passes, 3);
  EXPECT_EQ(hud.passes, 1);
  EXPECT_EQ(gui.commands().size(), 2u);
}

}  // namespace
}  // namespace flycar::test
