// The settings screen driven by keyboard alone from the title screen and by gamepad alone from
// the pause panel, through every kind of row; a key bound there drives the car and the key it
// replaced no longer does.
#include "LevelFixture.h"
#include "engine/GameLoop.h"
#include "engine/Time.h"
#include "engine/Words.h"
#include "engine/render/Window.h"
#include "game/level/ControlsOverlay.h"
#include "game/level/TouchControls.h"
#include "game/menu/MenuControls.h"
#include "game/menu/Splash.h"
#include "game/startup/BGSound.h"
#include "game/state/KeyBindings.h"
#include "game/ui/SettingsPanel.h"
#include "support/SceneTest.h"

namespace flycar::test {
namespace {

constexpr Key kBackspace = static_cast<Key>(8);
constexpr int kScancodeK = 14;
constexpr int kRightTriggerAxis = 5;  // SDL's axis index

// What the settings screen changes beyond the store, put back for the next test.
void RestoreDisplay() {
  Window::SetFullscreen(false);
  SetFrameCap(60);
  Window::SetVsync(true);
  Window::SetInterfaceScale(1.0f);
  Words::Reset();
}

bool Open() { return SettingsPanel::IsOpen(); }

class SettingsMenu : public SceneTest {
 protected:
  ~SettingsMenu() override { RestoreDisplay(); }
  void Presses(Key key, int times) {
    for (int i = 0; i < times; ++i) Press(key);
  }
  std::string Text(const std::string& node) { return Named(node).GetComponent<Label>()->text; }
};

TEST_F(SettingsMenu, KeyboardAloneReachesAndChangesEveryRowAndClosesWithEscape) {
  Settings::SetInt("Flying_Game_Sound", 1);
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(2);
  auto& menu = *world->FindComponent<MenuControls>();
  const AudioSource& tick = *BGSound::Instance()->FocusSound;
  const unsigned ticksBefore = tick.playId();
  Presses(Key::Right, 3);  // play, sound, rate, settings
  EXPECT_EQ(tick.playId() - ticksBefore, 3u) << "a focus move ticks";
  Press(Key::Return);
  ASSERT_TRUE(Open());
  EXPECT_EQ(menu.titleFocus, 3);

  // General page, from the sound switch down; the arrows no longer move the title's focus. The
  // switch silences both volumes and the music, and the title's speaker shows it.
  Splash& splash = *world->FindComponent<Splash>();
  Press(Key::Return);
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 0);
  EXPECT_EQ(Audio::musicVolume, 0.0f);
  EXPECT_EQ(Audio::effectsVolume, 0.0f);
  EXPECT_FALSE(BGSound::Instance()->BackgroundSound->IsPlaying());
  EXPECT_EQ(splash.Sound_Icon_Image->texture, splash.Sound_Icon_off);
  const unsigned ticksSilent = tick.playId();
  Press(Key::Down);
  Press(Key::Up);
  EXPECT_EQ(tick.playId(), ticksSilent) << "no tick with the sound off";
  Press(Key::Right);
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 1);
  EXPECT_TRUE(BGSound::Instance()->BackgroundSound->IsPlaying());
  EXPECT_EQ(splash.Sound_Icon_Image->texture, splash.Sound_Icon_On);
  Press(Key::Down);
  Press(Key::Left);
  EXPECT_EQ(Settings::GetInt("MusicVolume"), 95);
  EXPECT_FLOAT_EQ(Audio::musicVolume, 0.95f);
  Press(Key::Down);
  Presses(Key::Left, 2);
  EXPECT_EQ(Settings::GetInt("EffectsVolume"), 90);
  EXPECT_FLOAT_EQ(Audio::effectsVolume, 0.90f);
  EXPECT_EQ(menu.titleFocus, 3);
  Press(Key::Down);
  Press(Key::Return);
  EXPECT_TRUE(Window::IsFullscreen());
  Press(Key::Down);
  Press(Key::Right);
  EXPECT_EQ(Settings::GetInt("FrameCap"), 120);
  EXPECT_EQ(FrameCap(), 120);
  Presses(Key::Right, 2);
  EXPECT_EQ(FrameCap(), 0);  // unlimited
  Press(Key::Down);
  Press(Key::Return);
  EXPECT_EQ(Settings::GetInt("VSync"), 0);
  Press(Key::Down);
  Press(Key::Right);
  EXPECT_EQ(Settings::GetString("Quality"), "low");
  Press(Key::Down);
  Press(Key::Right);
  EXPECT_EQ(Settings::GetInt("UiScale"), 105);
  EXPECT_FLOAT_EQ(Window::InterfaceScale(), 1.05f);
  Press(Key::Down);
  Press(Key::Return);
  EXPECT_EQ(Settings::GetInt("MinimapNorthUp"), 1);
  Press(Key::Down);
  Press(Key::Left);  // auto, round to never
  EXPECT_EQ(Settings::GetString("TouchControls"), "never");
  Press(Key::Down);
  Presses(Key::Right, 2);  // system, English, German: the screen speaks German at once
  EXPECT_EQ(Settings::GetString("Language"), "de");
  EXPECT_EQ(Words::Language(), "de");
  EXPECT_EQ(Text("SettingsTitle"), "EINSTELLUNGEN");
  Presses(Key::Left, 2);
  EXPECT_EQ(Text("SettingsTitle"), "SETTINGS");
  Press(Key::Down);
  Press(Key::Return);
  EXPECT_EQ(Settings::GetInt("ShareStatistics"), 1);

  // Controls page: past the close row round to the tabs.
  Presses(Key::Down, 2);
  Press(Key::Right);
  ASSERT_EQ(world->FindComponent<SettingsPanel>()->page(), SettingsPanel::Page::Controls);
  Press(Key::Down);      // gas
  Press(Key::Return);    // captures key 1
  Press(Key::K);
  EXPECT_EQ(Settings::GetInt("Bind_Gas_Key1"), kScancodeK);
  Press(Key::Right);
  Press(Key::Return);
  Press(kBackspace);     // clears key 2
  EXPECT_EQ(Settings::GetInt("Bind_Gas_Key2"), 0);
  Press(Key::Right);
  Press(Key::Return);    // the gamepad cell takes the next gamepad input
  Input::InjectPadButton(PadButton::RightShoulder, true);
  Frames(1);
  Input::InjectPadButton(PadButton::RightShoulder, false);
  Frames(1);
  EXPECT_EQ(Settings::GetInt("Bind_Gas_Pad"), static_cast<int>(PadButton::RightShoulder));

  // K for the brake too: a conflict, shown in red on both rows; Esc cancels a capture only.
  Press(Key::Down);
  Presses(Key::Left, 2);
  Press(Key::Return);
  Press(Key::K);
  EXPECT_TRUE(KeyBindings::Current().Conflicts(Action::Brake, 0));
  EXPECT_NE(Named("Bind_Brake").GetComponentInChildren<Label>()->color, glm::vec4(1.0f));
  EXPECT_NE(Named("Bind_Gas_Key1").GetComponentInChildren<Label>()->color, glm::vec4(1.0f));
  Press(Key::Return);
  Press(Key::Escape);
  EXPECT_TRUE(Open());
  EXPECT_EQ(Settings::GetInt("Bind_Brake_Key1"), kScancodeK);

  // Reset (up past the tabs, round to close, then reset), then Esc closes.
  Presses(Key::Up, 4);
  Press(Key::Return);
  EXPECT_EQ(KeyBindings::Current(), KeyBindings::Defaults());
  EXPECT_EQ(Settings::GetInt("Bind_Gas_Key1"), 82);  // the Up arrow's place
  Press(Key::Escape);
  EXPECT_FALSE(Open());
  EXPECT_EQ(menu.titleFocus, 3);
  EXPECT_TRUE(Named("Splash_alert").ActiveInHierarchy());
}

class SettingsLevel : public LevelTest {
 protected:
  ~SettingsLevel() override { RestoreDisplay(); }
  void Pad(PadButton b) {
    Input::InjectPadButton(b, true);
    Frames(1);
    Input::InjectPadButton(b, false);
    Frames(1);
  }
  void Key(flycar::Key k) {
    Input::InjectKey(k, true);
    Frames(1);
    Input::InjectKey(k, false);
    Frames(1);
  }
  float Throttle() const { return Controller().input.throttle; }
};

TEST_F(SettingsLevel, GamepadAloneOpensItFromThePausePanelRebindsGasAndClosesBackToThePause) {
  StartLevel(1);
  Pad(PadButton::Start);
  ASSERT_TRUE(Shown(Level().pauseAlert));
  Pad(PadButton::Back);
  ASSERT_TRUE(Open());
  Pad(PadButton::DpadUp);     // the tabs
  Pad(PadButton::DpadRight);  // controls
  Pad(PadButton::DpadDown);   // gas
  Pad(PadButton::DpadRight);
  Pad(PadButton::DpadRight);  // its gamepad cell
  Pad(PadButton::A);
  Pad(PadButton::RightShoulder);
  EXPECT_EQ(KeyBindings::Current().pad(Action::Gas), static_cast<PadInput>(PadButton::RightShoulder));
  // B closes the screen and nothing else: the pause panel stays, home was not pressed.
  Pad(PadButton::B);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(Shown(Level().pauseAlert));
  EXPECT_EQ(Time::scale, 0.0f);
  Pad(PadButton::Start);
  ASSERT_TRUE(Shown(Level().mainCanvas));

  Input::InjectPadAxis(kRightTriggerAxis, 1.0f);  // the old gas trigger
  Frames(5);
  EXPECT_EQ(Throttle(), 0.0f);
  Input::InjectPadAxis(kRightTriggerAxis, 0.0f);
  Input::InjectPadButton(PadButton::RightShoulder, true);
  Frames(5);
  EXPECT_EQ(Throttle(), 1.0f);
}

TEST_F(SettingsLevel, AReboundKeyDrivesTheCarAndTheKeysItReplacedDoNot) {
  StartLevel(1);
  Key(Key::Escape);  // pause
  Key(Key::O);       // settings
  ASSERT_TRUE(Open());
  Key(Key::Up);
  Key(Key::Right);
  Key(Key::Down);  // gas
  Key(Key::Return);
  Key(Key::K);
  Key(Key::Right);
  Key(Key::Return);
  Key(kBackspace);
  // While the screen is open the level's keys do nothing: Escape closes it, not the pause.
  Key(Key::Escape);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(Shown(Level().pauseAlert));
  Key(Key::Escape);  // resume
  ASSERT_TRUE(Shown(Level().mainCanvas));

  for (flycar::Key old : {Key::Up, Key::W}) {
    Hold(old, true);
    Frames(30);
    EXPECT_EQ(Throttle(), 0.0f) << Input::KeyName(old);
    Hold(old, false);
  }
  const glm::vec3 start = Car().node().position();
  Hold(Key::K, true);
  Seconds(1.5);
  EXPECT_EQ(Throttle(), 1.0f);
  EXPECT_GT(glm::length(Car().node().position() - start), 2.0f);
}

TEST_F(SettingsLevel, TheTouchControlsAndTheControlsCardFollowAChangeAtOnce) {
  StartLevel(1);
  Key(Key::Escape);  // pause: the keyboard is the last device, so automatic touch controls hide
  Key(Key::O);
  ASSERT_TRUE(Open());
  auto& panel = *world->FindComponent<SettingsPanel>();
  auto rowOf = [&](SettingsPanel::Page page, const std::string& node) {
    const auto& rows = panel.rows[static_cast<std::size_t>(page)];
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].node && rows[i].node->name() == node) return static_cast<int>(i);
    ADD_FAILURE() << "no row " << node;
    return 0;
  };
  auto& touch = *world->FindComponent<TouchControls>();
  ASSERT_FALSE(touch.shown());
  panel.ClickRow(SettingsPanel::Page::General, rowOf(SettingsPanel::Page::General, "Setting_TouchControls"), 0, 1);
  Frames(1);
  EXPECT_EQ(Settings::GetString("TouchControls"), "always");
  EXPECT_TRUE(touch.shown());  // in this run, not the next level's

  // Gas on K (key 2 stays W) and on the right shoulder; the card lists them when it next opens.
  panel.ShowPage(SettingsPanel::Page::Controls);
  const int gas = rowOf(SettingsPanel::Page::Controls, "Bind_Gas");
  panel.ClickRow(SettingsPanel::Page::Controls, gas, 0, 0);
  Key(Key::K);
  panel.ClickRow(SettingsPanel::Page::Controls, gas, 2, 0);
  Pad(PadButton::RightShoulder);
  Key(Key::Escape);
  Key(Key::Escape);  // resume
  ASSERT_TRUE(Shown(Level().mainCanvas));
  Key(Key::F1);
  ASSERT_TRUE(world->FindComponent<ControlsOverlay>()->IsShown());
  const std::string keys = Named("Keyboard").FindInChildren("BoundKeys")->GetComponent<Label>()->text;
  const std::string pads = Named("Gamepad").FindInChildren("BoundKeys")->GetComponent<Label>()->text;
  EXPECT_EQ(keys.rfind(KeyBindings::KeyName(static_cast<KeyPosition>(kScancodeK)), 0), 0u) << keys;
  EXPECT_NE(keys.find(KeyBindings::KeyName(KeyBindings::Defaults().key(Action::Gas, 1))), std::string::npos) << keys;
  EXPECT_EQ(keys.find(KeyBindings::KeyName(KeyBindings::Defaults().key(Action::Gas, 0))), std::string::npos) << keys;
  const auto shoulder = static_cast<PadInput>(PadButton::RightShoulder);
  EXPECT_EQ(pads.rfind(std::string(KeyBindings::PadName(shoulder)), 0), 0u) << pads;
}

}  // namespace
}  // namespace flycar::test
