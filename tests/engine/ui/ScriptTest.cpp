/*
 * Runs short command scripts through a ScriptRunner added to the test world and checks what they
 * do to input, buttons, the canvas and the quit flag. Text is parsed in full by LoadText before a
 * frame runs, so bad syntax fails there, while a missing node fails only when its line is reached.
 * After loading, nothing happens until frames advance, and the tests step time by hand and look at
 * the state between commands.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Log.h"
#include "engine/Script.h"
#include "engine/ui/Label.h"

namespace flycar::test {
namespace {

class ScriptTest : public UiTest {
 protected:
  // The runner is what callers need back, so the load result goes into `loaded`; assert it before
  // advancing frames. The name "test.script" is the prefix the error messages carry.
  ScriptRunner& Script(const std::string& text) {
    auto& s = world->AddSystem<ScriptRunner>();
    loaded = s.LoadText(text, "test.script");
    return s;
  }
  bool loaded = false;
};

TEST_F(ScriptTest, ClickByNameFiresTheButtonOnce) {
  int clicks = 0;
  MakeButton("Play Button", nullptr, {300, 200}, {120, 60}, clicks);
  // The button's name contains a space, so click has to take the rest of the line as one name.
  auto& s = Script("frames 2\nclick Play Button\nframes 3\n");
  ASSERT_TRUE(loaded);
  Frames(10);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(s.failed());
}

TEST_F(ScriptTest, KeysHoldAndQuit) {
  // Commands run one after another: hold keeps the script busy for its 0.5 s, then wait takes
  // another 0.5 s. At about 0.6 s the key is up but quit is not yet requested; at about 1.1 s it
  // is.
  auto& s = Script("# drive forward for half a second\nhold Up 0.5\nwait 0.5\nquit\n");
  ASSERT_TRUE(loaded);
  Frames(1);
  EXPECT_TRUE(Input::GetKey(Key::Up));
  Seconds(0.4);
  EXPECT_TRUE(Input::GetKey(Key::Up));
  Seconds(0.2);
  EXPECT_FALSE(Input::GetKey(Key::Up));
  EXPECT_FALSE(world->quitRequested);
  Seconds(0.5);
  EXPECT_TRUE(world->quitRequested);
  EXPECT_TRUE(s.finished());
}

TEST_F(ScriptTest, PadButtonsAndAxesAreHeldForTheirTime) {
  // After the one-frame press, A is down until about 0.5 s, the trigger until 0.75 s and the stick
  // until 1.25 s. The checks fall near 0.4, 0.6, 0.9 and 1.5 s, between those edges.
  auto& s = Script("pad dpdown 0\npad a 0.5\naxis righttrigger 0.8 0.25\naxis leftx -1 0.5\n");
  ASSERT_TRUE(loaded);
  Frames(1);
  EXPECT_TRUE(Input::GetPadButtonDown(PadButton::DpadDown));
  EXPECT_EQ(Input::LastDevice(), InputDevice::Gamepad);
  Frames(1);  // a zero hold lasts one frame
  EXPECT_FALSE(Input::GetPadButton(PadButton::DpadDown));
  EXPECT_TRUE(Input::GetPadButtonDown(PadButton::A));
  Seconds(0.4);
  EXPECT_TRUE(Input::GetPadButton(PadButton::A));
  Seconds(0.2);
  EXPECT_FALSE(Input::GetPadButton(PadButton::A));
  EXPECT_NEAR(Input::Trigger(true), 0.8f, 1e-6f);
  Seconds(0.3);
  EXPECT_EQ(Input::Trigger(true), 0.0f);
  EXPECT_EQ(Input::LeftStick().x, -1.0f);
  Seconds(0.6);
  EXPECT_EQ(Input::LeftStick().x, 0.0f);
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(s.failed());
}

TEST_F(ScriptTest, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  // Each fragment differs from the others, so a message logged by an earlier case cannot satisfy a
  // later one. In "axis leftx 2 1" the form is right but the value 2 is refused.
  for (const Case c : {Case{"wait 1\njump 3\n", "test.script:2: unknown command 'jump'"},
                       Case{"press Hyperdrive\n", "unknown key 'Hyperdrive'"},
                       Case{"wait soon\n", "expected wait SECONDS"},
                       Case{"drag Knob 10 up 1\n", "expected drag NODE DX DY SECONDS"},
                       Case{"resize 800\n", "expected resize WIDTH HEIGHT"},
                       Case{"pad turbo 1\n", "unknown gamepad button 'turbo'"},
                       Case{"pad a\n", "expected pad BUTTON SECONDS"},
                       Case{"axis leftx 2 1\n", "expected axis AXIS VALUE SECONDS"},
                       Case{"axis wheel 1 1\n", "unknown gamepad axis 'wheel'"}}) {
    SCOPED_TRACE(c.text);
    ScriptRunner s;
    EXPECT_FALSE(s.LoadText(c.text, "test.script"));
    EXPECT_TRUE(s.failed());
    EXPECT_TRUE(Log::Contains(c.fragment));
  }
}

TEST_F(ScriptTest, ResizeGivesAHeadlessCanvasTheSize) {
  Script("resize 800 480\nframes 1\n");
  ASSERT_TRUE(loaded);
  Frames(2);
  EXPECT_EQ(Ui::CanvasSize(), glm::vec2(800.0f, 480.0f));
  // The canvas size is set without an object, so it is put back rather than left at 800 x 480.
  Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
}

TEST_F(ScriptTest, MissingNodeStopsTheScript) {
  int clicks = 0;
  MakeButton("Real", nullptr, {300, 200}, {120, 60}, clicks);
  // Loading accepts the unknown name; the lookup happens when the click runs.
  auto& s = Script("click Ghost\nclick Real\n");
  ASSERT_TRUE(loaded);
  Frames(5);
  EXPECT_TRUE(s.failed());
  EXPECT_TRUE(world->quitRequested);
  EXPECT_EQ(clicks, 0);  // nothing after the failing line runs
  EXPECT_TRUE(Log::Contains("test.script:1: no active node named 'Ghost'"));
}

TEST_F(ScriptTest, DumpWritesTheWorld) {
  Node& n = Element("Score", nullptr, {0, 0}, {0, 0}, {10, 10});
  n.AddComponent<Label>("42 coins");
  const auto file = dataDir.path() / "dump.json";
  Script("frames 1\ndump " + file.string() + "\n");
  Frames(3);
  std::ifstream in(file);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("42 coins"), std::string::npos);
}

}  // namespace
}  // namespace flycar::test
