// The on-screen controls step aside for a keyboard or a gamepad and come back at a touch.
#include "LevelFixture.h"
#include "game/level/TouchControls.h"

namespace flycar::test {
namespace {

class TouchControlsTest : public LevelTest {
 protected:
  TouchControls& Touch() const { return *world->FindComponent<TouchControls>(); }
  glm::vec2 CentreOf(const std::string& name) const {
    return Named(name).GetComponent<UiRect>()->ScreenRect().center();
  }
  // Whether a press at the element's centre would reach it.
  bool Hit(const std::string& name) const {
    Node* hit = Ui::HitTest(CentreOf(name));
    for (; hit; hit = hit->parent())
      if (hit->name() == name) return true;
    return false;
  }
};

TEST_F(TouchControlsTest, HiddenAfterAKeyOrPadAndBackAtTheFirstTouchWhichAlsoPresses) {
  StartLevel(0);
  EXPECT_TRUE(Touch().shown());  // nothing used yet
  EXPECT_TRUE(Hit("GasPedal"));
  Hold(Key::Up, true);
  Frames(1);
  Hold(Key::Up, false);
  Frames(1);
  EXPECT_FALSE(Touch().shown());
  for (const char* name : {"GasPedal", "BrakePedal", "LeftPedal", "RightPedal", "BoosterClick", "FlyingClick",
                           "changeReveseForword", "pauseClick"})
    EXPECT_FALSE(Hit(name)) << name;
  // Still there under their names: keys press the buttons.
  Hold(Key::F, true);
  Frames(1);
  Hold(Key::F, false);
  Frames(1);
  EXPECT_TRUE(Car().IsFan);

  // A finger on the gas pedal: the controls come back and that touch drives.
  const glm::vec2 gas = CentreOf("GasPedal");
  Input::InjectPointer(1, gas, true);
  Frames(1);
  EXPECT_TRUE(Touch().shown());
  EXPECT_TRUE(Hit("BrakePedal"));
  EXPECT_EQ(Controller().input.throttle, 1.0f);
  Input::InjectPointer(1, gas, false);
  Frames(1);

  // A gamepad button hides them too, and so does a stick pushed far; a resting stick does not.
  Input::InjectPadAxis(0, 0.1f);
  Frames(1);
  EXPECT_TRUE(Touch().shown());
  Input::InjectPadButton(PadButton::X, true);
  Frames(1);
  EXPECT_FALSE(Touch().shown());
  EXPECT_FALSE(Hit("GasPedal"));
}

TEST_F(TouchControlsTest, TheFlightStickStepsAsideWhileTheKeysStillMoveIt) {
  StartLevel(0);
  Frames(2);
  Click("FlyingClick");
  SetSpeed(50.0f);
  Frames(1);
  ASSERT_TRUE(Car().IsFlyCar);
  ASSERT_TRUE(Shown(Level().joyStick));
  EXPECT_TRUE(Hit("joyStick"));
  Hold(Key::Left, true);
  Frames(10);
  EXPECT_FALSE(Hit("joyStick"));
  EXPECT_TRUE(Shown(Level().joyStick));  // the node stays active: the car steers by its knob
  EXPECT_LT(Car().JoyObject->localPosition().x, 0.0f);
}

TEST_F(TouchControlsTest, AlwaysAndNeverOverrideTheLastDevice) {
  StartLevel(0);
  Touch().mode = TouchControlsMode::Always;
  Hold(Key::Up, true);
  Frames(1);
  EXPECT_TRUE(Touch().shown());
  EXPECT_TRUE(Hit("GasPedal"));
  Touch().mode = TouchControlsMode::Never;
  Frames(1);
  Input::InjectPointer(1, CentreOf("BrakePedal"), true);
  Frames(1);
  EXPECT_FALSE(Touch().shown());
  EXPECT_FALSE(Hit("BrakePedal"));
  EXPECT_EQ(Controller().input.brake, 0.0f);
  Input::InjectPointer(1, CentreOf("BrakePedal"), false);
  Touch().mode = TouchControlsMode::Auto;
  Frames(1);
  EXPECT_TRUE(Hit("BrakePedal"));  // the last press was a finger
}

}  // namespace
}  // namespace flycar::test
