/*
 * Runs the menu's promotion code in a small fixture world whose picture downloads fail, and checks
 * what shows, which routines run, which addresses open and what is logged. The tests steer the
 * code through shared state: the fixture's catalogue, which the menu watches for a picture, and
 * the ad manager's static Instance and LiveMenu. A component starts in the frame after it is
 * added, so a frame has to pass between BuildMenu and the checks. The last test loads the real
 * menu scene instead and clicks its buttons by node name.
 */
#include <gtest/gtest.h>

#include "engine/Presentation.h"
#include "engine/ui/Button.h"
#include "game/Game.h"
#include "engine/services/TestServer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/ads/MenuPromotion.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/deployment/Deployment.h"
#include "game/designdata/GameURL.h"
#include "plugins/analytics/AnalyticsApp.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// A fixture menu: the ad manager, the analytics manager with a two-game catalogue whose posters
// cannot be fetched (the test hands the poster in when it likes), and the menu's promotion
// objects, hidden as in the scene.
class MenuPromotionTest : public WorldTest {
 protected:
  // The static resets come before any component is added, so that the new managers do not meet an
  // instance or queued action left by an earlier test.
  MenuPromotionTest() {
    GoogleMobileAdsDemoScript::ResetForTests();
    AnalyticsManager::ResetForTests();
    AnalyticsApp::Configure({});
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    InstallPresentationSystems(*world, true, false);
    Deployment d;
    // The feed's host is a loopback port, so its requests stay on this machine. The deployment has
    // to be current before the ad manager is added, because that component may read it as soon as
    // it starts.
    d.promotionHost = "http://127.0.0.1:" + std::to_string(ClosedPort());
    Deployment::SetCurrent(d);
    world->CreateNode("ForAdd").AddComponent<GoogleMobileAdsDemoScript>();
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(ClosedPort());
    // The three lists are filled in step: entry 0 is "Sky Taxi Rush" with the skytaxi address and
    // /a.png, entry 1 is "Drift Harbour" with its own pair. Keep them the same length when adding
    // a game.
    catalogue.gameName = {"Sky Taxi Rush", "Drift Harbour"};
    catalogue.gameURL = {"https://flycar.city/store/apps/details?id=skytaxi",
                         "https://flycar.city/store/apps/details?id=drift"};
    catalogue.gameImageURL = {nowhere + "/a.png", nowhere + "/b.png"};
    // The manager gets the address of the fixture's catalogue, so a test that later writes to
    // `catalogue` changes what the running game code sees.
    world->CreateNode("AnalyticsManager").AddComponent<AnalyticsManager>().gameURL = &catalogue;
  }
  // Waits for background analytics work first, so that none of it touches the state being reset.
  // This body runs before the base class destructor, while the world still exists.
  ~MenuPromotionTest() override {
    AnalyticsApp::WaitIdle();
    AnalyticsManager::ResetForTests();
    GoogleMobileAdsDemoScript::ResetForTests();
    Deployment::Reset();
  }

  // The menu's promotion objects and the component, started in the next frame.
  MenuPromotion& BuildMenu() {
    Node& menu = world->CreateNode("Splash");
    menu.AddComponent<UiRect>().Stretch();
    auto element = [&](const char* name) -> Node& {
      Node& n = menu.CreateChild(name);
      n.AddComponent<UiRect>().Place({0.5f, 0.5f}, {}, {200, 100});
      return n;
    };
    Node& poster = element("moreGamePoster");
    Node& panel = element("marketingPanel");
    // The fields can be filled after the component is added only because it starts in the next
    // frame. Running a frame in between would start it with unbound objects.
    auto& promotion = menu.AddComponent<MenuPromotion>();
    promotion.moreGamePoster = poster;
    promotion.moreGameImg = poster.AddComponent<Image>();
    promotion.marketingPanel = panel;
    promotion.posterImage = panel.AddComponent<Image>();
    // Both objects begin hidden, so a test that finds one active knows that the code under test,
    // or the test itself, showed it.
    poster.SetActive(false);
    panel.SetActive(false);
    return promotion;
  }

  static PicturePtr Poster() {
    auto p = std::make_shared<Picture>();
    // 2 x 2 pixels at 4 bytes each make the 16 bytes filled below. The width of 2 is what the
    // first test looks for in the finished texture.
    p->width = p->height = 2;
    p->rgba.assign(16, 200);
    return p;
  }

  GameURL catalogue;
};

TEST_F(MenuPromotionTest, APosterArrivingLateShowsInTheFrameAfterWithItsAddress) {
  MenuPromotion& menu = BuildMenu();
  Frames(1);
  EXPECT_TRUE(GoogleMobileAdsDemoScript::Instance->IsRoutineRunning("getAllData"));
  EXPECT_TRUE(menu.IsRoutineRunning("OpenImage"));
  Seconds(2.0);  // the download fails meanwhile; the poster stays hidden, nothing is shown
  EXPECT_FALSE(menu.moreGamePoster->ActiveSelf());
  EXPECT_TRUE(menu.url.empty());

  catalogue.randomTexture = Poster();  // the picture arrives
  // Still hidden: storing the picture notifies nobody, and the waiting routine only notices it
  // when the next frame runs.
  EXPECT_FALSE(menu.moreGamePoster->ActiveSelf());
  Frames(1);
  EXPECT_TRUE(menu.moreGamePoster->ActiveSelf());
  // Compared with the catalogue's own pick, not with a fixed address, because either of the two
  // games may have been chosen.
  EXPECT_EQ(menu.url, catalogue.randomGameUrl);
  ASSERT_NE(menu.moreGameImg->texture, nullptr);
  EXPECT_EQ(menu.moreGameImg->texture->width(), 2);
}

TEST_F(MenuPromotionTest, TappingThePosterOpensTheGameAndReportsItOnceAtOnce) {
  MenuPromotion& menu = BuildMenu();
  Frames(1);
  catalogue.randomTexture = Poster();
  Frames(1);
  // Copied before the tap, so the last check compares with the game that was on show at that
  // moment even if the pick changes afterwards.
  const std::string promoted = catalogue.randomGameName;
  // Other actions may already be waiting by now, so the test measures growth by one and not an
  // absolute size.
  const std::size_t queued = AnalyticsManager::OnFirebaseInitedAction.size();
  menu.PosterClick();
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{catalogue.randomGameUrl});
  EXPECT_EQ(AnalyticsManager::OnFirebaseInitedAction.size(), queued + 1);
  // The record carries the game on the poster at the moment of the tap.
  EXPECT_EQ(AnalyticEventParamNames::MarketingGameTap().Value, promoted);
}

TEST_F(MenuPromotionTest, BothPanelButtonsHideThePanelAndOnlyTheFirstOpensAnAddress) {
  MenuPromotion& menu = BuildMenu();
  Frames(1);
  GoogleMobileAdsDemoScript::Instance->applinkURL = "https://flycar.city/store/apps/details?id=racer";
  menu.marketingPanel->SetActive(true);
  // Closing is tried before the click that opens an address, so an empty list of opened addresses
  // proves that closing opens none.
  menu.CloseMarketing();
  EXPECT_FALSE(menu.marketingPanel->ActiveSelf());
  EXPECT_TRUE(Application::OpenedUrls().empty());
  menu.marketingPanel->SetActive(true);
  menu.MarketingClick();
  EXPECT_FALSE(menu.marketingPanel->ActiveSelf());
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://flycar.city/store/apps/details?id=racer"});

  // An address from outside that is no web page opens nothing and says so.
  GoogleMobileAdsDemoScript::Instance->applinkURL = "file:///etc/passwd";
  menu.marketingPanel->SetActive(true);
  menu.MarketingClick();
  EXPECT_FALSE(menu.marketingPanel->ActiveSelf());
  // The count is still 1 from the accepted click above. The panel closes even though the address
  // was refused.
  EXPECT_EQ(Application::OpenedUrls().size(), 1u);
  EXPECT_TRUE(Log::Contains("the promotion address \"file:///etc/passwd\" was refused"));
}

TEST_F(MenuPromotionTest, WithAnEmptyCatalogueNoPosterShowsAndTheFeedStillRuns) {
  // Emptied before the menu is built, so the menu meets an empty catalogue when it starts. The
  // manager needs no update, as it points to this same object.
  catalogue.gameName.clear();
  catalogue.gameURL.clear();
  catalogue.gameImageURL.clear();
  MenuPromotion& menu = BuildMenu();
  Frames(1);
  EXPECT_TRUE(GoogleMobileAdsDemoScript::Instance->IsRoutineRunning("getAllData"));
  EXPECT_FALSE(menu.IsRoutineRunning("OpenImage"));
  EXPECT_TRUE(Log::Contains("the promotion catalogue is empty"));
  Seconds(1.0);
  EXPECT_FALSE(menu.moreGamePoster->ActiveSelf());
}

TEST_F(MenuPromotionTest, WithoutTheAdManagerTheOtherStepsAreSkipped) {
  // The ad manager is removed and a frame is run before the menu exists, so that the menu starts
  // without it.
  world->Destroy(*world->Find("ForAdd"));
  Frames(1);
  MenuPromotion& menu = BuildMenu();
  Frames(1);
  EXPECT_FALSE(menu.IsRoutineRunning("OpenImage"));
  EXPECT_FALSE(menu.IsRoutineRunning("getTexture"));
}

TEST_F(MenuPromotionTest, TheFeedOpensThePanelOnlyWhileTheMenuIsLive) {
  MenuPromotion& menu = BuildMenu();
  Frames(1);
  GoogleMobileAdsDemoScript::MarketingPanel panel;
  // LiveMenu is a callable that may be unset, so it is tested before it is called. It returns true
  // and fills in the panel's objects while a menu is there to show them.
  ASSERT_TRUE(GoogleMobileAdsDemoScript::LiveMenu && GoogleMobileAdsDemoScript::LiveMenu(panel));
  EXPECT_EQ(panel.marketingPanel, menu.marketingPanel.get());
  EXPECT_EQ(panel.posterImage, menu.posterImage.get());
  world->Destroy(menu.node());
  Frames(1);
  // After the menu is gone the call still works but returns false, which tells the feed that there
  // is no panel to fill.
  EXPECT_FALSE(GoogleMobileAdsDemoScript::LiveMenu(panel));
}

TEST_F(MenuPromotionTest, TheMenuSceneBindsThePosterAndThePanelButtons) {
  RegisterGame();
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(1);
  auto* menu = world->FindComponent<MenuPromotion>();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->marketingPanel && menu->posterImage && menu->moreGamePoster && menu->moreGameImg);
  EXPECT_FALSE(menu->marketingPanel->ActiveSelf());
  EXPECT_FALSE(menu->moreGamePoster->ActiveSelf());
  EXPECT_TRUE(menu->IsRoutineRunning("OpenImage"));  // the catalogue fixture has games

  // The ASSERT leaves only this lambda: a missing node is reported under its name and the test
  // carries on with its next step.
  auto click = [&](const char* name) {
    Node* n = world->Find(name);
    ASSERT_NE(n, nullptr) << name;
    n->GetComponent<Button>()->Click();
  };
  GoogleMobileAdsDemoScript::Instance->applinkURL = "https://flycar.city/store/apps/details?id=racer";
  menu->marketingPanel->SetActive(true);
  click("CloseMarketing");
  EXPECT_FALSE(menu->marketingPanel->ActiveSelf());
  menu->marketingPanel->SetActive(true);
  click("MarketingClick");
  EXPECT_FALSE(menu->marketingPanel->ActiveSelf());
  catalogue.randomTexture = Poster();
  Frames(1);
  // The whole parent chain has to be active here, not just the poster's own flag, since the next
  // step clicks it as a player would.
  ASSERT_TRUE(menu->moreGamePoster->ActiveInHierarchy());
  click("moreGamePoster");
  // Two addresses for three clicks, in click order: CloseMarketing added nothing, then come the
  // panel's address and the poster's.
  EXPECT_EQ(Application::OpenedUrls(),
            (std::vector<std::string>{"https://flycar.city/store/apps/details?id=racer", catalogue.randomGameUrl}));
}

}  // namespace
}  // namespace flycar::test
