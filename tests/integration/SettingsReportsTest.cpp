// Each change made on the settings screen goes out as one analytics event: a choice with its
// settings key and stored value, a binding with its action, slot and input, and the reset.
#include <fstream>

#include <nlohmann/json.hpp>

#include "game/designdata/GameURL.h"
#include "plugins/analytics/AnalyticsApp.h"
#include "plugins/analytics/EventStore.h"
#include "game/ui/SettingsPanel.h"
#include "support/SceneTest.h"

namespace flycar::test {
namespace {

using SettingsReports = SceneTest;

TEST_F(SettingsReports, EachChangeIsOneEvent) {
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(2);
  // The manager the start-up scene leaves behind, with the analytics SDK ready.
  GameURL catalogue;
  world->CreateNode("AnalyticsManager").AddComponent<AnalyticsManager>().gameURL = &catalogue;
  AnalyticsManager::IsFirebaseInitied = true;
  for (int i = 0; i < 3; ++i) Press(Key::Right);  // play, sound, rate, settings
  Press(Key::Return);
  ASSERT_TRUE(SettingsPanel::IsOpen());
  Press(Key::Left);  // music volume 100 -> 95
  Press(Key::Up);    // the tabs
  Press(Key::Right);  // controls
  Press(Key::Down);   // gas
  Press(Key::Return);  // captures key 1
  Press(Key::K);
  Press(Key::Return);  // captures key 1 again; Esc cancels: no change, no event
  Press(Key::Escape);
  for (int i = 0; i < 3; ++i) Press(Key::Up);  // tabs, close, reset
  Press(Key::Return);
  ASSERT_EQ(KeyBindings::Current(), KeyBindings::Defaults());
  AnalyticsApp::WaitIdle();

  std::vector<std::string> sent;
  std::ifstream in(dataDir.path() / EventStore::kFileName);
  for (std::string text; std::getline(in, text);) {
    const auto line = nlohmann::json::parse(text);
    const std::string event = line.value("event", "");
    if (event.rfind("settings_", 0) != 0) continue;
    std::string s = event;
    for (const auto& p : line["params"]) s += " " + p["name"].get<std::string>() + "=" + p["value"].get<std::string>();
    sent.push_back(s);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"settings_change key=MusicVolume value=95",
                                            "settings_rebind action=Gas slot=key1 input=14",
                                            "settings_controls_reset"}));
}

}  // namespace
}  // namespace flycar::test
