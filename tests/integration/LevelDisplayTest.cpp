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

}  // namespace
}  // namespace flycar::test
