// What the level shows around the drive: the way-to-the-checkpoint marker kept clear of the
// driving display's controls, the run's figures on the end panels, and the unlock offer's buy
// buttons.
#include <algorithm>
#include <vector>

#include "LevelFixture.h"
#include "engine/ui/Label.h"
#include "game/level/CheckPointScript.h"
#include "game/level/CheckpointMarker.h"

namespace flycar::test {
namespace {

using LevelDisplay = LevelTest;

bool Overlap(const Rect& a, const Rect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.max().x && b.x < a.max().x &&
         a.y < b.max().y && b.y < a.max().y;
}

class MarkerClearOfTheDisplay : public LevelTest, public ::testing::WithParamInterface<glm::vec2> {};

// Through several gates at one window size: every frame the marker (arrow or diamond, with its
// distance) is clear of every control shown on the driving display.
TEST_P(MarkerClearOfTheDisplay, OverADriveThroughSeveralGates) {
  Ui::SetCanvasSize(GetParam());
  StartLevel(1);
  const auto* marker = world->FindComponent<CheckpointMarker>();
  ASSERT_NE(marker, nullptr);
  std::vector<const Node*> controls;
  for (const auto& child : Level().mainCanvas->children())
    if (child.get() != &marker->node() && child->GetComponent<UiRect>()) controls.push_back(child.get());
  controls.push_back(Level().joyStick.get());
  ASSERT_GE(controls.size(), 10u);

  // The gates nearest the start, each approached from 40 m in front at driving speed.
  const glm::vec3 start = Car().node().position();
  std::vector<CheckPointScript*> gates = world->FindComponents<CheckPointScript>();
  std::sort(gates.begin(), gates.end(), [&](CheckPointScript* a, CheckPointScript* b) {
    return glm::length(a->node().position() - start) < glm::length(b->node().position() - start);
  });
  ASSERT_GE(gates.size(), 4u);
  int framesShown = 0, checked = 0;
  auto check = [&] {
    const Rect r = marker->Covered();
    if (r.width <= 0.0f) return;
    ++framesShown;
    for (const Node* c : controls) {
      if (!c->ActiveInHierarchy()) continue;
      ++checked;
      const Rect hud = c->GetComponent<UiRect>()->ScreenRect();
      EXPECT_FALSE(Overlap(r, hud)) << c->name() << " at " << hud.x << "," << hud.y << " " << hud.width << "x"
                                    << hud.height << "; marker at " << r.x << "," << r.y << " " << r.width << "x"
                                    << r.height;
    }
  };
  int coins = 0;
  for (int g = 0; g < 4; ++g) {
    Node& gate = gates[static_cast<std::size_t>(g)]->node();
    const glm::vec3 forward = gate.Forward();
    Car().node().SetPositionAndRotation(gate.position() - forward * 40.0f + glm::vec3(0.0f, 0.3f, 0.0f), gate.rotation());
    Hold(Key::Up, true);
    Frames(1);
    SetSpeed(50.0f);
    const int before = Settings::GetInt("VireoTotal_Money");
    StepUntil([&] {
      check();
      return Settings::GetInt("VireoTotal_Money") > before;
    }, 60 * 8);
    coins += Settings::GetInt("VireoTotal_Money") > before;
    // On past the gate: the marker turns to the next one, often off screen.
    for (int i = 0; i < 90; ++i) {
      Frames(1);
      check();
    }
    Hold(Key::Up, false);
  }
  EXPECT_GE(coins, 3);  // a real drive through the gates
  EXPECT_GT(framesShown, 300);
  EXPECT_GT(checked, 3000);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MarkerClearOfTheDisplay,
                         ::testing::Values(glm::vec2(1032.0f, 600.0f), glm::vec2(600.0f, 1000.0f),
                                           glm::vec2(1600.0f, 640.0f)));

// The safe area cuts each control away from its nearest side and leaves the middle.
TEST(CheckpointMarkerSafeArea, EachControlIsCutFromItsNearestSide) {
  const glm::vec2 screen(1000.0f, 600.0f);
  const std::vector<Rect> controls = {
      {400, 540, 200, 60},   // top middle: the top comes down to 540
      {0, 300, 150, 150},    // left: the left edge moves to 150
      {900, 100, 100, 100},  // right: the right edge to 900
      {450, 0, 100, 50},     // bottom middle: the bottom goes up to 50
      {500, 300, 10, 10},    // wholly inside what is left: cut away with the least of it
  };
  const Rect safe = CheckpointMarker::SafeArea(screen, std::vector<Rect>(controls.begin(), controls.end() - 1));
  EXPECT_EQ(safe, (Rect{150, 50, 750, 490}));
  const Rect inner = CheckpointMarker::SafeArea(screen, controls);
  for (const Rect& c : controls) EXPECT_FALSE(Overlap(inner, c));
  EXPECT_GT(inner.width * inner.height, 0.3f * screen.x * screen.y);
}


// The summary line of the end panels.
TEST(RunSummary, ShowsCoinsDistanceTimeOrFuelAndCrashes) {
  struct Case {
    PlayArea::RunFigures figures;
    int mode;
    const char* text;
  };
  const Case cases[] = {
      {{3, 640.4f, 125.9f, 0.0f, 1}, 1, "COINS 3    DISTANCE 640 m    TIME 2:05    CRASHES 1"},
      {{0, 1440.0f, 200.0f, 1.1f, 5}, 2, "COINS 0    DISTANCE 1.4 km    FUEL USED 1.1 TANKS    CRASHES 5"},
      {{12, 0.0f, 59.99f, 0.0f, 0}, 0, "COINS 12    DISTANCE 0 m    TIME 0:59    CRASHES 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayArea::RunSummaryText(c.figures, c.mode), c.text);
}

Label& SummaryOn(const Ref<Node>& panel) { return *panel->FindInChildren("RunSummary")->GetComponent<Label>(); }

// A run's figures count from the level's start, go on through a continue, and start again with
// the next level.
TEST_F(LevelDisplay, EndPanelsShowTheRunAndAContinueGoesOnWithIt) {
  StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 2.0f; });
  Settings::SetInt("VireoTotal_Money", 0);  // no unlock offer at the first checkpoint
  PlayArea& level = Level();
  Hold(Key::Up, true);
  level.UpdateScore();
  level.UpdateScore();
  SetSpeed(60.0f);
  Touch(Building());
  ASSERT_TRUE(StepUntil([&] { return Shown(level.timesUpCanvas); }, 300));
  EXPECT_EQ(level.run().coins, 2);
  EXPECT_EQ(level.run().crashes, 1);
  EXPECT_NEAR(level.run().seconds, 2.0f, 0.05f);
  EXPECT_GT(level.run().metres, 5.0f);
  EXPECT_EQ(SummaryOn(level.timesUpCanvas).text, PlayArea::RunSummaryText(level.run(), 1));
  EXPECT_NE(SummaryOn(level.timesUpCanvas).text.find("COINS 2"), std::string::npos);
  const float metres = level.run().metres;

  level.ResumeTime();  // a continue: the same run
  level.timerCounter = 1.0f;
  level.UpdateScore();
  SetSpeed(60.0f);
  Touch(Building());
  ASSERT_TRUE(StepUntil([&] { return Shown(level.timesUpCanvas); }, 300));
  EXPECT_EQ(level.run().coins, 3);
  EXPECT_EQ(level.run().crashes, 2);
  EXPECT_NEAR(level.run().seconds, 3.0f, 0.05f);
  EXPECT_GT(level.run().metres, metres);
  EXPECT_EQ(SummaryOn(level.timesUpCanvas).text, PlayArea::RunSummaryText(level.run(), 1));

  Hold(Key::Up, false);
  Settings::SetString("SceneName", "Main");
  Click("restartClick");
  Frames(1);
  ASSERT_EQ(world->sceneName(), "Loading");
  ASSERT_TRUE(StepUntil([&] { return world->sceneName() == "Main"; }, 300));
  Frames(2);
  EXPECT_EQ(Level().run().coins, 0);
  EXPECT_EQ(Level().run().crashes, 0);
  EXPECT_LT(Level().run().seconds, 0.1f);
}

// The car's destruction counts its fifth crash; the fuel gauge counts its tanks.
TEST_F(LevelDisplay, TheCrashPanelCountsEveryCrashAndTheFuelPanelItsTanks) {
  StartLevel(1);
  for (int i = 0; i < 5; ++i) CrashIntoBuilding();
  ASSERT_TRUE(StepUntil([&] { return Shown(Level().Crash); }, 300));
  EXPECT_NE(SummaryOn(Level().Crash).text.find("CRASHES 5"), std::string::npos) << SummaryOn(Level().Crash).text;

  StartLevel(2);
  ASSERT_TRUE(StepUntil([&] { return Shown(Level().lowFuleCanvas); }, 60 * 185, 1.0f / 30.0f));
  EXPECT_NEAR(Level().run().tanksUsed, 1.0f, 0.01f);
  EXPECT_NE(SummaryOn(Level().lowFuleCanvas).text.find("FUEL USED 1.0 TANKS"), std::string::npos);
}

// The offer's buy buttons: usable only for a car the balance pays for and the player lacks.
TEST_F(LevelDisplay, TheOfferDisablesTheBuyButtonsThePlayerCannotUse) {
  struct Case {
    int balance, lock1;
    bool usable1, usable2;
  };
  for (const Case c : {Case{499, 0, true, false}, Case{1499, 1, false, true}, Case{1999, 0, true, true}}) {
    SCOPED_TRACE(c.balance);
    Settings::SetInt("VireoTotal_Money", c.balance);
    Settings::SetInt("CarLock1", c.lock1);
    Settings::SetInt("CarLock2", 0);
    Settings::SetInt("FirstTime", 0);
    StartLevel(1);
    Level().UpdateScore();
    ASSERT_TRUE(Shown(Level().UnlockCarCanvas));
    EXPECT_EQ(ButtonNamed("UnlockCar1").interactable, c.usable1);
    EXPECT_EQ(ButtonNamed("UnlockCar2").interactable, c.usable2);
    EXPECT_TRUE(Named("CarCoinIcon").ActiveInHierarchy());
  }
  // An unusable BUY takes the tap and charges nothing.
  Settings::SetInt("VireoTotal_Money", 499);
  Settings::SetInt("CarLock1", 0);
  StartLevel(1);
  Level().UpdateScore();
  Tap("UnlockCar2");
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 500);
  EXPECT_EQ(world->sceneName(), "Main");
}

}  // namespace
}  // namespace flycar::test
