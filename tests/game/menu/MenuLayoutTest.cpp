// The menu's screens at two window shapes: the promotion panel clear of the title screen's
// buttons, the banner ad clear of PLAY, and the mode screen hiding the car selection's heading.
#include "engine/ui/Rect.h"
#include "game/menu/Splash.h"
#include "game/ui/BTScale.h"
#include "support/SceneTest.h"

namespace flycar {
namespace {

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.max().x && b.x < a.max().x && a.y < b.max().y && b.y < a.max().y;
}
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.max().x <= outer.max().x && inner.max().y <= outer.max().y;
}
Rect Grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }
Rect RectOf(const Node& n) { return n.GetComponent<UiRect>()->ScreenRect(); }

class MenuLayout : public test::SceneTest, public ::testing::WithParamInterface<glm::vec2> {
 protected:
  Splash& Menu() const { return *world->FindComponent<Splash>(); }
};

TEST_P(MenuLayout, PanelBannerAndModeScreenKeepClear) {
  Ui::SetCanvasSize(GetParam());
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(1);
  Node& title = Named("Splash_alert");
  const float scale = BTScale::Factor(*title.GetComponent<UiRect>());
  const Rect play = RectOf(Named("BT_Play_Click"));
  const Rect playFrame = Grown(play, 6.0f * scale);  // with the focus frame drawn around it

  // The promotion panel, opened as the promotion feed opens it.
  Node& panel = *Menu().marketingPanel;
  panel.SetActive(true);
  Menu().moreGamePoster->SetActive(true);
  Frames(1);
  const Rect promo = RectOf(*panel.FindInChildren("marketingBox"));  // its box: the veil dims the menu
  for (const char* name : {"BT_RateUs_Click", "BT_Sound_Click", "BT_Help_Click", "BT_Exit_Click", "CoinPanel"})
    EXPECT_FALSE(Overlap(promo, RectOf(*title.FindInChildren(name)))) << name;
  EXPECT_FALSE(Overlap(promo, RectOf(*Menu().moreGamePoster))) << "the poster";
  EXPECT_FALSE(Overlap(promo, playFrame)) << "PLAY and its focus frame";

  // The banner ad at the bottom centre, clear of PLAY and of the panel.
  ASSERT_TRUE(StepUntil([&] { return Exists("AdBanner"); }, 600));
  const Rect banner = RectOf(Named("AdBanner"));
  EXPECT_LT(banner.max().y, playFrame.y) << "the banner touches PLAY";
  EXPECT_FALSE(Overlap(promo, banner));
  panel.SetActive(false);

  // The mode screen over the car selection: its heading row hides the car selection's heading.
  Tap("BT_Play_Click");
  const Rect carHeading = RectOf(*Named("ChooseCar").FindInChildren("Heading"));
  Tap("Choose_Car_Next_Click");
  Seconds(0.5);
  EXPECT_TRUE(Inside(carHeading, RectOf(Named("HeadingBand"))));
}

INSTANTIATE_TEST_SUITE_P(WindowShapes, MenuLayout,
                         ::testing::Values(glm::vec2(1032.0f, 600.0f), glm::vec2(600.0f, 900.0f),
                                           glm::vec2(900.0f, 420.0f)));

}  // namespace
}  // namespace flycar
