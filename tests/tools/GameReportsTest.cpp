/*
 * Drives the analytics calls of a whole play session in a single test, then reads back the event
 * file they leave and compares it with the exact lines expected. The calls come first and the
 * reading second, so the expected list follows the order of the calls. Lines pass through the
 * collector's own check, which also fills in the name, parameters and sequence number that the
 * later assertions use.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsTestSupport.h"
#include "game/analytics/catalogue/EventCatalogue.h"
#include "game/state/KeyBindings.h"
#include "plugins/analytics/EventStore.h"
#include "tools/collector/LineCheck.h"

namespace flycar {
namespace {

using GameReports = test::AnalyticsTest;

// Every report the game makes is written as a line the collector takes, and a level run's
// reports carry the run's car, mode, checkpoints and coins.
TEST_F(GameReports, EveryReportFitsTheCollectorsCatalogue) {
  AnalyticsManager::IsFirebaseInitied = true;
  AnalyticsManager::MenuShown();
  AnalyticsManager::Report(AnalyticEventParamNames::ScreenButtonTapSelectLevel(), "2");
  // Car 1 and mode 2 are given only here. The run's later calls do not pass them, yet their
  // expected lines carry both, so the manager has to remember them between calls.
  AnalyticsManager::LevelStarted(1, 2);
  // The same argument twice is expected as checkpoint 1 and then 2, and level_end then reports 2
  // coins: checkpoints are counted by the manager, and the argument is not their number.
  AnalyticsManager::CheckpointReached(1);
  AnalyticsManager::CheckpointReached(1);
  AnalyticsManager::CarDestroyed(5);
  AnalyticsManager::LevelEnded("crash", 0.25);
  AnalyticsManager::LevelContinued("crash");
  // This ending is expected to write two lines, level_end and Level_Completed with "fuel", while
  // the crash above writes level_end alone.
  AnalyticsManager::LevelEnded("fuel_over", 0.0);
  AnalyticsManager::CarPurchase(2, 1500, "offer", false);
  // A request that was filled gives two lines, ad_request and then ad_fill.
  AnalyticsManager::AdRequested("rewarded", true);
  AnalyticsManager::AdEvent(catalogue::kAdReward, "rewarded");
  AnalyticsManager::DesignDataSynced(false, "the feed did not answer");
  AnalyticsManager::QualityPreset("high");
  AnalyticsManager::Report(AnalyticEventParamNames::PausePanelButtonHome(), "Home");
  KeyBindings bindings = KeyBindings::Defaults();
  // Slots count from 0 here but from 1 in the report, so slot 1 is written as "key2".
  bindings.SetKey(Action::Gas, 1, static_cast<KeyPosition>(14));
  bindings.SetKey(Action::Brake, 0, KeyPosition::None);
  AnalyticsManager::SettingChanged("MusicVolume", "95");
  AnalyticsManager::BindingChanged(bindings, Action::Gas, 1);
  AnalyticsManager::BindingChanged(bindings, Action::Brake, 0);
  // An index equal to kKeySlots is one past the keyboard slots and means the gamepad, reported as
  // "pad".
  AnalyticsManager::BindingChanged(bindings, Action::Booster, KeyBindings::kKeySlots);
  AnalyticsManager::BindingsReset();

  std::vector<tools::CheckedEvent> lines;
  std::ifstream in(dataDir.path() / EventStore::kFileName);
  for (std::string text; std::getline(in, text);) {
    tools::CheckedEvent event;
    std::string reason;
    EXPECT_TRUE(tools::CheckLine(text, event, reason)) << reason << ": " << text;
    lines.push_back(event);
  }
  std::vector<std::string> names;
  for (const auto& e : lines) names.push_back(e.name + " " + e.params);
  // The parameters are compared as text, so key order and number form count: keys are alphabetical
  // and 0.0 must not turn into 0.
  EXPECT_EQ(names, (std::vector<std::string>{
                       R"(menu_shown {})",
                       R"(screen_button_tap {"Level":"2"})",
                       R"(level_start {"car":1,"mode":2})",
                       R"(level_checkpoint {"car":1,"checkpoint":1,"mode":2})",
                       R"(level_checkpoint {"car":1,"checkpoint":2,"mode":2})",
                       R"(car_destroyed {"car":1,"crashes":5,"mode":2})",
                       R"(level_end {"car":1,"coins":2,"kind":"crash","left":0.25,"mode":2})",
                       R"(level_continue {"car":1,"mode":2,"which":"crash"})",
                       R"(level_end {"car":1,"coins":2,"kind":"fuel_over","left":0.0,"mode":2})",
                       R"(Level_Completed {"Level":"fuel"})",
                       R"(car_purchase {"car":2,"price":1500,"success":0,"where":"offer"})",
                       R"(ad_request {"format":"rewarded"})",
                       R"(ad_fill {"format":"rewarded"})",
                       R"(ad_reward {"format":"rewarded"})",
                       R"(design_data_sync {"detail":"the feed did not answer","result":"failed"})",
                       R"(quality_preset {"preset":"high"})",
                       R"(Pause_Panel_Home {"Home":"Home"})",
                       R"(settings_change {"key":"MusicVolume","value":"95"})",
                       R"(settings_rebind {"action":"Gas","input":"14","slot":"key2"})",
                       R"(settings_rebind {"action":"Brake","input":"none","slot":"key1"})",
                       R"(settings_rebind {"action":"Booster","input":"A","slot":"pad"})",
                       R"(settings_controls_reset {})",
                   }));
  // Numbered one after the other.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].seq, lines[i - 1].seq + 1);
}

}  // namespace
}  // namespace flycar
