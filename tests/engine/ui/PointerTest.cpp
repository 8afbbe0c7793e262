#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

namespace flycar::test {
namespace {

TEST_F(UiTest, TopmostElementTakesThePress) {
  int below = 0, above = 0, child = 0;
  Button& lower = MakeButton("Lower", nullptr, {200, 200}, {100, 100}, below);
  MakeButton("Upper", nullptr, {220, 200}, {100, 100}, above);  // later sibling: drawn on top
  MakeButton("Child", &lower.node(), {10, 10}, {20, 20}, child);  // inside Lower's corner
  Frames(1);

  Tap({230, 200});  // where Lower and Upper overlap
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);
  Tap({160, 200});  // only Lower
  EXPECT_EQ(below, 1);
  Tap({160, 160});  // Lower's child, drawn over its parent
  EXPECT_EQ(child, 1);
  EXPECT_EQ(below, 1);
  EXPECT_EQ(Ui::HitTest({230, 200}), world->Find("Upper"));
  EXPECT_EQ(Ui::HitTest({10, 10}), nullptr);
}

TEST_F(UiTest, UnusableButtonTakesThePressAndDoesNothing) {
  int below = 0, above = 0;
  MakeButton("Below", nullptr, {200, 200}, {100, 100}, below);
  Button& top = MakeButton("Above", nullptr, {200, 200}, {100, 100}, above);
  top.SetInteractable(false);
  Frames(1);
  Tap({200, 200});
  EXPECT_EQ(above, 0);
  EXPECT_EQ(below, 0);  // the press stayed with the unusable button
  EXPECT_EQ(top.StateColor(), top.disabledColor);
  top.SetInteractable(true);
  Tap({200, 200});
  EXPECT_EQ(above, 1);
}

TEST_F(UiTest, ClickIsAReleaseInsideThePressedElement) {
  int a = 0, b = 0;
  MakeButton("A", nullptr, {100, 100}, {80, 80}, a);
  MakeButton("B", nullptr, {300, 100}, {80, 80}, b);
  Frames(1);
  Tap({100, 100}, {500, 500});  // pressed inside, released outside
  EXPECT_EQ(a, 0);
  Tap({100, 100}, {300, 100});  // released over another button: neither clicks
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  Tap({500, 500}, {100, 100});  // pressed outside, released inside
  EXPECT_EQ(a, 0);
  // Dragged out and back in before the release: a click.
  Input::InjectPointer(1, {100, 100}, true);
  Frames(1);
  Input::InjectPointerMove(1, {400, 400});
  Frames(1);
  EXPECT_EQ(Ui::PressedBy(1), world->Find("A"));
  Input::InjectPointer(1, {105, 95}, false);
  Frames(1);
  EXPECT_EQ(a, 1);
}

TEST_F(UiTest, EachFingerPressesItsOwnButton) {
  int a = 0, b = 0;
  MakeButton("A", nullptr, {100, 100}, {80, 80}, a);
  MakeButton("B", nullptr, {300, 100}, {80, 80}, b);
  Frames(1);
  Input::InjectPointer(1, {100, 100}, true);
  Input::InjectPointer(2, {300, 100}, true);
  Frames(1);
  Input::InjectPointer(2, {300, 100}, false);
  Frames(1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 0);
  Input::InjectPointer(1, {100, 100}, false);
  Frames(1);
  EXPECT_EQ(a, 1);
}

TEST_F(UiTest, HiddenOrInactiveElementsLetThePressThrough) {
  int below = 0, above = 0;
  MakeButton("Below", nullptr, {200, 200}, {100, 100}, below);
  Button& top = MakeButton("Above", nullptr, {200, 200}, {100, 100}, above);
  // A label over everything does not take input by default.
  Node& text = Element("Text", nullptr, {0, 0}, {150, 150}, {100, 100});
  text.AddComponent<Label>("over the buttons");
  Frames(1);
  top.node().GetComponent<Panel>()->Show(false);  // graphic hidden: the button has no surface
  Tap({200, 200});
  EXPECT_EQ(above, 0);
  EXPECT_EQ(below, 1);
  top.node().GetComponent<Panel>()->Show(true);
  top.node().SetActive(false);
  Tap({200, 200});
  EXPECT_EQ(below, 2);
  // An image that is a raycast target blocks what lies below it.
  Node& blocker = Element("Blocker", nullptr, {0, 0}, {150, 150}, {100, 100});
  blocker.AddComponent<Image>();
  Tap({200, 200});
  EXPECT_EQ(below, 2);
}

TEST_F(UiTest, KeyBindingClicksTheButton) {
  int clicks = 0;
  Button& b = MakeButton("B", nullptr, {100, 100}, {50, 50}, clicks);
  b.key = Key::Space;
  Frames(1);
  Input::InjectKey(Key::Space, true);
  Frames(3);  // held: one click on the frame it went down
  Input::InjectKey(Key::Space, false);
  Frames(1);
  EXPECT_EQ(clicks, 1);
  b.SetInteractable(false);
  Input::InjectKey(Key::Space, true);
  Frames(1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, InputStateForKeysAxesAndFocus) {
  Input::InjectKey(Key::Up, true);
  Input::InjectKey(Key::A, true);
  Frames(1);
  EXPECT_TRUE(Input::GetKey(Key::Up));
  EXPECT_TRUE(Input::GetKeyDown(Key::Up));
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Vertical), 1.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Horizontal), -1.0f);
  Frames(1);
  EXPECT_TRUE(Input::GetKey(Key::Up));
  EXPECT_FALSE(Input::GetKeyDown(Key::Up));
  Input::InjectKey(Key::Up, false);
  Input::InjectFocus(false);
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(Key::Up));
  EXPECT_FALSE(Input::GetKey(Key::Up));
  EXPECT_TRUE(Input::FocusLost());
  EXPECT_FALSE(Input::HasFocus());
  EXPECT_FLOAT_EQ(Time::scale, 1.0f);  // focus loss pauses nothing by itself
  Frames(1);
  EXPECT_FALSE(Input::FocusLost());
  EXPECT_EQ(Input::KeyFromName("Space"), Key::Space);
  EXPECT_EQ(Input::KeyFromName("F"), Key::F);
  EXPECT_EQ(Input::KeyFromName("Escape"), Key::Escape);
  EXPECT_EQ(Input::KeyFromName("NoSuchKey"), Key::None);
}

// The driving letters are read by the key's place: on AZERTY the key at W's place says Z and
// drives, the key that says W sits at Z's place and does not; the names follow the layout.
TEST_F(UiTest, DrivingLettersAreReadByTheirPlaceOnTheKeyboard) {
  constexpr auto kPlaceOfZ = static_cast<KeyPosition>(29);
  constexpr auto kPlaceOfQ = static_cast<KeyPosition>(20);
  Input::InjectKey(Key::Z, KeyPosition::W, true);
  Input::InjectKey(Key::Q, KeyPosition::A, true);
  Frames(1);
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Vertical), 1.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Horizontal), -1.0f);
  EXPECT_TRUE(Input::GetKey(Key::Z));  // its own letter is still its own
  Input::InjectKey(Key::Z, KeyPosition::W, false);
  Input::InjectKey(Key::Q, KeyPosition::A, false);
  Input::InjectKey(Key::W, kPlaceOfZ, true);
  Input::InjectKey(Key::A, kPlaceOfQ, true);
  Frames(1);
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Vertical), 0.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Horizontal), 0.0f);
  EXPECT_FALSE(Input::GetKeyAt(KeyPosition::W));
  // Keys injected without a place sit where a US layout has them.
  Input::InjectKey(Key::W, kPlaceOfZ, false);
  Input::InjectKey(Key::D, true);
  Frames(1);
  EXPECT_TRUE(Input::GetKeyAt(KeyPosition::D));
  EXPECT_FLOAT_EQ(Input::GetAxis(Axis::Horizontal), 1.0f);
  EXPECT_EQ(Input::KeyNameAt(KeyPosition::W), "W");  // no layout known headless: the US letter
}

// The last device used: a key, a pad button or a stick pushed well off centre, a finger, the
// mouse button; moving the mouse or a stick's resting drift changes nothing.
TEST_F(UiTest, LastDeviceIsTheOneOfTheLastPress) {
  EXPECT_EQ(Input::LastDevice(), InputDevice::None);
  Input::InjectKey(Key::Up, true);
  Frames(1);
  EXPECT_EQ(Input::LastDevice(), InputDevice::Keyboard);
  Input::InjectPointer(1, {100.0f, 100.0f}, true);
  Frames(1);
  EXPECT_EQ(Input::LastDevice(), InputDevice::Touch);
  Input::InjectPadAxis(0, 0.1f);
  Input::InjectPointerMove(0, {50.0f, 50.0f});
  Frames(1);
  EXPECT_EQ(Input::LastDevice(), InputDevice::Touch);
  Input::InjectPadAxis(0, -0.9f);
  Frames(1);
  EXPECT_EQ(Input::LastDevice(), InputDevice::Gamepad);
  Input::InjectPointer(0, {50.0f, 50.0f}, true);
  Frames(1);
  EXPECT_EQ(Input::LastDevice(), InputDevice::Mouse);
  Input::InjectPadButton(PadButton::A, true);
  Frames(1);
  EXPECT_EQ(Input::LastDevice(), InputDevice::Gamepad);
}

}  // namespace
}  // namespace flycar::test
