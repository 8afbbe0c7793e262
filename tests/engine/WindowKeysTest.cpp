/*
 * Drives the full-screen switch with injected keys. A press is one frame down and one frame up, so
 * a frame runs on each state of the key. Full screen is static Window state, which the fixture
 * switches off on teardown.
 */
#include <gtest/gtest.h>

#include "engine/Input.h"
#include "engine/InputSystem.h"
#include "engine/render/Window.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

class WindowKeys : public WorldTest {
 protected:
  WindowKeys() { InputSystem::Ensure(*world); }
  ~WindowKeys() override { Window::SetFullscreen(false); }
  void Press(Key key) {
    Input::InjectKey(key, true);
    Frames(1);
    Input::InjectKey(key, false);
    Frames(1);
  }
};

TEST_F(WindowKeys, F11AndAltEnterSwitchFullScreenPlainEnterDoesNot) {
  ASSERT_FALSE(Window::IsFullscreen());
  Press(Key::F11);
  EXPECT_TRUE(Window::IsFullscreen());
  Press(Key::Return);
  EXPECT_TRUE(Window::IsFullscreen());
  // Alt goes down in its own frame and stays down through the Return press.
  Input::InjectKey(Key::LeftAlt, true);
  Frames(1);
  Press(Key::Return);
  EXPECT_FALSE(Window::IsFullscreen());
  Input::InjectKey(Key::LeftAlt, false);
  Input::InjectKey(Key::RightAlt, true);
  Frames(1);
  Press(Key::Return);
  EXPECT_TRUE(Window::IsFullscreen());
  Press(Key::Return);  // still held: again
  EXPECT_FALSE(Window::IsFullscreen());
}

}  // namespace
}  // namespace flycar::test
