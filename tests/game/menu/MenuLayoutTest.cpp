// The menu's screens at two window shapes: the promotion panel clear of the title screen's
// buttons, the banner ad clear of PLAY, and the mode screen hiding the car selection's heading.
// Every screen, card and panel of the menu and the level at window sizes and interface scales:
// each control and text shown lies inside the window and off the banner ad, and no button
// covers another one of the screen or overlay on top.
#include <algorithm>
#include <sstream>

#include "engine/World.h"
#include "engine/render/Window.h"
#include "engine/ui/Label.h"
#include "engine/ui/Rect.h"
#include "engine/ui/UiSystem.h"
#include "game/level/ControlsOverlay.h"
#include "game/menu/Splash.h"
#include "game/ui/BTScale.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/SettingsPanel.h"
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

// A window size and an interface scale in percent.
using Shape = std::tuple<glm::vec2, int>;

class ScaledLayout : public test::SceneTest, public ::testing::WithParamInterface<Shape> {
 protected:
  ScaledLayout() {
    // The canvas a window of this size gets at this interface scale, as the window sets it.
    const auto [window, percent] = GetParam();
    const float scale = static_cast<float>(percent) / 100.0f;
    Window::SetInterfaceScale(scale);
    canvas_ = window / Ui::CanvasScale(window, scale);
    Ui::SetCanvasSize(canvas_);
  }
  ~ScaledLayout() override { Window::SetInterfaceScale(1.0f); }

  static bool Within(const Node& n, const char* root) {
    for (const Node* at = &n; at; at = at->parent())
      if (at->name() == root) return true;
    return false;
  }
  static bool Contains(const Rect& outer, const Rect& inner) { return Inside(inner, Grown(outer, 0.5f)); }
  // About where a label's letters fall in its box (headless runs draw nothing to measure): a
  // letter takes about 0.58 of the font size across (the title's bold capitals measure 0.56).
  static Rect TextExtent(const Label& label, Rect box) {
    std::size_t letters = 0;
    for (unsigned char c : label.text) letters += (c & 0xC0) != 0x80;
    const float width = std::min(box.width, 0.58f * label.fontSize * static_cast<float>(letters));
    const float from = label.alignment == TextAlign::Left    ? box.x
                       : label.alignment == TextAlign::Right ? box.max().x - width
                                                             : box.center().x - width / 2;
    return {from, box.y, width, box.height};
  }
  static bool InButton(const Node& n) {
    for (const Node* at = &n; at; at = at->parent())
      if (at->GetComponent<Button>()) return true;
    return false;
  }
  // Every button and text drawn now (the ads' own excepted) inside the canvas and off the banner;
  // the buttons of the overlay on top (or of the screen, with none) apart, or one inside another.
  // `layer`: the node whose buttons are on top where no overlay is (the mode screen's veil).
  void Check(const std::string& screen, const char* layer = nullptr) {
    Frames(2);
    const Node* bannerNode = world->Find("AdBanner");
    const Rect banner = bannerNode ? RectOf(*bannerNode) : Rect{};
    const ModalOverlay* top = ModalOverlay::Topmost();
    std::ostringstream wrong;
    std::vector<std::pair<const Node*, Rect>> buttons, texts;
    for (const UiRect* rect : world->GetSystem<UiSystem>()->drawOrder()) {
      const Node& n = rect->node();
      const auto* label = n.GetComponent<Label>();
      if (!n.GetComponent<Button>() && !(label && !label->text.empty())) continue;
      if (Within(n, "AdBanner") || Within(n, "AdInterstitial") || Within(n, "AdRewardedVideo")) continue;
      const Rect r = rect->ScreenRect();
      if (r.width <= 0.5f || r.height <= 0.5f) continue;  // a shrunk panel out of sight
      const char* onTop = top ? top->node().name().c_str() : layer;
      if (!onTop || Within(n, onTop)) {
        if (n.GetComponent<Button>()) buttons.emplace_back(&n, r);
        else if (!InButton(n)) texts.emplace_back(&n, TextExtent(*label, r));
      }
      const bool inside = r.x >= -0.5f && r.y >= -0.5f && r.max().x <= canvas_.x + 0.5f && r.max().y <= canvas_.y + 0.5f;
      if (!inside)
        wrong << "\n  " << (n.parent() ? n.parent()->name() + "/" : "") << n.name() << " off the window at (" << r.x << ", "
              << r.y << ") " << r.width << " x " << r.height;
      if (bannerNode && Overlap(r, banner))
        wrong << "\n  " << (n.parent() ? n.parent()->name() + "/" : "") << n.name() << " under the banner at (" << r.x << ", "
              << r.y << ") " << r.width << " x " << r.height;
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const auto& [n, r] = buttons[i];
      for (std::size_t j = 0; j < i; ++j)
        if (Overlap(r, buttons[j].second) && !Contains(r, buttons[j].second) && !Contains(buttons[j].second, r))
          wrong << "\n  " << n->name() << " on " << buttons[j].first->name();
      for (const auto& [text, t] : texts)
        if (Overlap(r, t) && !Contains(t, r))
          wrong << "\n  " << n->name() << " on the text " << text->name() << " (" << t.x << ", " << t.y << ") " << t.width << " x " << t.height;
    }
    EXPECT_TRUE(wrong.str().empty()) << screen << ":" << wrong.str();
  }
  glm::vec2 canvas_{0.0f};
};

TEST_P(ScaledLayout, EveryControlInsideTheWindowAndOffTheBanner) {
  ASSERT_TRUE(world->LoadSceneNow("Startup"));
  auto& start = *world->FindComponent<FirebaseInit>();
  start.noInternetPanel->SetActive(true);
  start.PlayOffline->node().SetActive(true);
  Check("start-up, no internet");

  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  ASSERT_TRUE(StepUntil([&] { return Exists("AdBanner"); }, 600));
  Check("title");
  Tap("BT_Settings_Click");
  auto& settings = *world->FindComponent<SettingsPanel>();
  Check("settings, general");
  settings.ShowPage(SettingsPanel::Page::Controls);
  Check("settings, controls");
  settings.Close();
  world->FindComponent<ControlsOverlay>()->Show();
  Check("controls card");
  world->FindComponent<ControlsOverlay>()->Hide();
  Splash& menu = *world->FindComponent<Splash>();
  menu.marketingPanel->SetActive(true);
  menu.moreGamePoster->SetActive(true);
  Check("promotion");
  menu.marketingPanel->SetActive(false);
  Tap("BT_Play_Click");
  Check("car selection");
  Tap("Choose_Car_Next_Click");
  Seconds(0.5);
  Check("modes", "ModePanel");

  ASSERT_TRUE(world->LoadSceneNow("Main"));
  Frames(5);
  Check("level, first controls card");
  // Taps, so the touch controls stay on the screen.
  Input::InjectPointer(1, canvas_ / 2.0f, true);
  Frames(1);
  Input::InjectPointer(1, canvas_ / 2.0f, false);
  Check("level");
  Tap("pauseClick");
  Check("pause");
  Tap("settingsClick");
  Check("settings over the pause");
}

INSTANTIATE_TEST_SUITE_P(WindowsAndScales, ScaledLayout,
                         ::testing::Combine(::testing::Values(glm::vec2(1032.0f, 600.0f), glm::vec2(480.0f, 860.0f),
                                                              glm::vec2(1920.0f, 1080.0f), glm::vec2(800.0f, 600.0f)),
                                            ::testing::Values(75, 100, 150)));

}  // namespace
}  // namespace flycar
