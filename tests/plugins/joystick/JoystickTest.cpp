#include <gtest/gtest.h>

#include "engine/Input.h"
#include "engine/Presentation.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiRect.h"
#include "plugins/joystick/Joystick.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// A joystick base of 160 px centred at (200, 200) with a 60 px knob, radius 70.
class JoystickTest : public WorldTest {
 protected:
  JoystickTest() {
    InstallPresentationSystems(*world, true, false);
    Node& base = world->CreateNode("Joystick");
    base.AddComponent<UiRect>().Place({0, 0}, {200, 200}, {160, 160});
    base.GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
    base.AddComponent<Image>();
    knob = &base.CreateChild("JoyObject");
    knob->AddComponent<UiRect>().Place({0.5f, 0.5f}, {0, 0}, {60, 60});
    knob->AddComponent<Image>();
    stick = &base.AddComponent<Joystick>();
    stick->knob = Ref<Node>(knob);
    stick->radius = 70.0f;
    Frames(1);
  }
  glm::vec2 Knob() const { return glm::vec2(knob->localPosition()); }

  Node* knob = nullptr;
  Joystick* stick = nullptr;
};

TEST_F(JoystickTest, DragOffsetsTheKnobWithinItsRadiusAndReleaseReturnsItToZero) {
  Input::InjectPointer(1, {200, 200}, true);  // on the knob
  Frames(1);
  Input::InjectPointerMove(1, {230, 240});
  Frames(1);
  EXPECT_EQ(Knob(), glm::vec2(30, 40));
  EXPECT_NEAR(stick->Value().y, 40.0f / 70.0f, 1e-5f);
  Input::InjectPointerMove(1, {200 + 300, 200});  // far outside: held at the radius
  Frames(1);
  EXPECT_NEAR(Knob().x, 70.0f, 1e-4f);
  EXPECT_NEAR(Knob().y, 0.0f, 1e-4f);
  Input::InjectPointer(1, {500, 200}, false);
  Frames(1);
  EXPECT_EQ(knob->localPosition(), glm::vec3(0.0f));  // exactly at rest
  EXPECT_FALSE(stick->IsDragged());
}

TEST_F(JoystickTest, KeysEaseTheKnobOutAndBackToExactlyZero) {
  Input::InjectKey(Key::Up, true);
  Input::InjectKey(Key::Right, true);
  Frames(1);
  const float first = glm::length(Knob());
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 1.0f);  // a gentle start, not a jump to full
  Frames(9);               // 1/6 s: half way in time, near half way in reach
  EXPECT_GT(Knob().x, 20.0f);
  EXPECT_LT(Knob().x, 50.0f);
  Frames(10);  // past 0.3 s: full, diagonal, clamped to the circle
  EXPECT_NEAR(glm::length(Knob()), 70.0f, 1e-3f);
  EXPECT_GT(Knob().x, 0.0f);
  EXPECT_GT(Knob().y, 0.0f);
  Input::InjectKey(Key::Up, false);
  Input::InjectKey(Key::Right, false);
  Frames(1);
  EXPECT_GT(glm::length(Knob()), 60.0f);  // eases back too
  Frames(18);
  EXPECT_EQ(Knob(), glm::vec2(0.0f));  // exactly at rest, so the car can level itself
}

TEST_F(JoystickTest, AKeyHeldWhenTheJoystickAppearsIsReadOnlyAfterBeingPressedAgain) {
  stick->node().SetActive(false);
  Input::InjectKey(Key::Up, true);  // gas held through take-off
  Frames(1);
  stick->node().SetActive(true);
  Input::InjectKey(Key::Left, true);  // a fresh press is read at once
  Frames(30);
  EXPECT_EQ(Knob().y, 0.0f);
  EXPECT_LT(Knob().x, -60.0f);
  Input::InjectKey(Key::Left, false);
  Input::InjectKey(Key::Up, false);
  Frames(30);
  EXPECT_EQ(Knob(), glm::vec2(0.0f));
  Input::InjectKey(Key::Up, true);  // pressed again: now it pitches
  Frames(30);
  EXPECT_NEAR(Knob().y, 70.0f, 1e-3f);
}

TEST_F(JoystickTest, HidingTheJoystickMidDragLeavesTheKnobAtRest) {
  Input::InjectPointer(1, {200, 200}, true);
  Frames(1);
  Input::InjectPointerMove(1, {180, 150});
  Frames(1);
  ASSERT_NE(Knob(), glm::vec2(0.0f));
  stick->node().SetActive(false);  // the level hides the stick at pause
  Frames(1);
  EXPECT_EQ(Knob(), glm::vec2(0.0f));
  Input::InjectPointer(1, {180, 150}, false);
  stick->node().SetActive(true);
  Frames(2);
  EXPECT_EQ(Knob(), glm::vec2(0.0f));
  EXPECT_FALSE(stick->IsDragged());
}

}  // namespace
}  // namespace flycar::test
