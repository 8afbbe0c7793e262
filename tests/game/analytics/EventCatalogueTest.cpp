/*
 * Compares the analytics event catalogue with a table written out by hand, covering order, names
 * and value kind, and then checks the text form of values and the state at first build. The
 * records are shared by the whole process and are built when one is first used. The tests of that
 * first build therefore run in a child process, and the other tests find each value in whatever
 * state it was left, so they set what they compare.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/EventParamsFloat.h"

namespace flycar {
namespace {

using Names = AnalyticEventParamNames;

// Takes the analytics fixture because building the catalogue reads the promoted game's name from
// the manager, and the text of floats depends on the culture set there.
class EventCatalogueTest : public test::AnalyticsTest {};

// Field, kind, event name, parameter name: the whole catalogue in its order.
struct Row {
  // The accessor's name, which ByField turns into the record itself.
  const char* field;
  // One of the words returned by KindOf. The table uses only "int" and "text".
  const char* kind;
  // Not unique: three rows share "screen_button_tap" and differ only in their parameter name.
  const char* eventName;
  const char* parameterName;
};
// Row order is part of the test, as row i is compared with entry i of Names::All(). A new record
// needs a row at the same position here and an entry in ByField, or the lookup throws.
const Row kCatalogue[] = {
    {"Internet", "text", "internet", "action"},
    {"SessionCount", "int", "session_count", "count"},
    {"InstallDays", "int", "install_day", "day_count"},
    {"GameplayCount", "int", "gameplay", "gplay_count"},
    {"ScreenButtonTapSplash", "text", "screen_button_tap", "splash"},
    {"ScreenButtonTapSelectLevel", "text", "screen_button_tap", "Level"},
    {"ScreenButtonTapSetting", "text", "screen_button_tap", "setting"},
    {"SettingButtonDrivingMode", "text", "Setting_Driving_Mode", "Mode"},
    {"SettingButtonVolume", "text", "Setting_Volume", "Volume"},
    {"SettingButtonGear", "text", "Setting_Gear", "Gear"},
    {"SettingButtonGraphics", "text", "Setting_Graphics", "Graphics"},
    {"SettingButtonUnits", "text", "Setting_Units", "Units"},
    {"FreeCashButtonFacebook", "text", "Free_Cash_Facebook", "Facebook"},
    {"FreeCashButtonTwitter", "text", "Free_Cash_Twitter", "Twitter"},
    {"FreeCashButtonYoutube", "text", "Free_Cash_Youtube", "Youtube"},
    {"FreeCashButtonInstagram", "text", "Free_Cash_Instagram", "Instagram"},
    {"FreeCashButtonWatchVideo", "text", "Free_Cash_Watch_Video", "Watch_Video"},
    {"StatsTotalDrivingDistance", "text", "Stats_Total_Driving_Distance", "Total_Driving_Distance"},
    {"StatsTotalDrivingTime", "text", "Stats_Total_Driving_Time", "Total_Driving_Time"},
    {"StatsTotalMoneySpent", "text", "Stats_Total_Money_Spent", "Total_Money_Spent"},
    {"StatsCompletedLevels", "text", "Stats_Total_Completed_Levels", "Total_Completed_Levels"},
    {"NoInternetPopUp", "text", "No_Internet_Panel", "No_Internet"},
    {"MarketingPopUp", "text", "Marketing_Panel", "Marketing"},
    {"TryAgainPopUp", "text", "Try_Again_Panel", "Try_Again"},
    {"ExitPopUpButtonTap", "text", "Exit_Panel", "Exit"},
    {"RateUsPopUpButtonTap", "text", "Rate_Us_Panel", "Rate"},
    {"PausePanelButtonHome", "text", "Pause_Panel_Home", "Home"},
    {"PausePanelButtonResume", "text", "Pause_Panel_Resume", "Resume"},
    {"PausePanelButtonRestart", "text", "Pause_Panel_Restart", "Restart"},
    {"LevelCompleted", "text", "Level_Completed", "Level"},
    {"LevelCompleteStar", "text", "Level_Complete_Star", "Stars"},
    {"LevelCompleteXP", "text", "Level_Complete_XP", "XP"},
    {"LevelCompleteCash", "text", "Level_Complete_Cash", "Cash"},
    {"LevelCompleteTime", "text", "Level_Complete_Time", "Time"},
    {"LevelCompleteButtonTap", "text", "Level_Complete_Button_Tap", "Level_Complete"},
    {"CrashedPanelButtonTap", "text", "Crashed_Panel_Button_Tap", "Crashed_Panel"},
    {"FreeCashButtonVideo", "text", "Free_Cash_Button_Tap", "FreeCash_Panel"},
    {"CrashedTruck", "text", "Crashed_Truck", "Crashed"},
    {"MarketingGameTap", "text", "Marketing_Game_Tap", "Marketing_Game"},
};

// The accessors by field name, so a swapped accessor shows up as a wrong row.
const EventParams& ByField(std::string_view field) {
// Text and accessor come from the same token, so the two cannot drift apart.
// FLYCAR_FIELD(Internet) compares with "Internet" and returns Names::Internet().
#define FLYCAR_FIELD(name) \
  if (field == #name) return Names::name();
  FLYCAR_FIELD(Internet) FLYCAR_FIELD(SessionCount) FLYCAR_FIELD(InstallDays) FLYCAR_FIELD(GameplayCount)
  FLYCAR_FIELD(ScreenButtonTapSplash) FLYCAR_FIELD(ScreenButtonTapSelectLevel) FLYCAR_FIELD(ScreenButtonTapSetting)
  FLYCAR_FIELD(SettingButtonDrivingMode) FLYCAR_FIELD(SettingButtonVolume) FLYCAR_FIELD(SettingButtonGear)
  FLYCAR_FIELD(SettingButtonGraphics) FLYCAR_FIELD(SettingButtonUnits) FLYCAR_FIELD(FreeCashButtonFacebook)
  FLYCAR_FIELD(FreeCashButtonTwitter) FLYCAR_FIELD(FreeCashButtonYoutube) FLYCAR_FIELD(FreeCashButtonInstagram)
  FLYCAR_FIELD(FreeCashButtonWatchVideo) FLYCAR_FIELD(StatsTotalDrivingDistance) FLYCAR_FIELD(StatsTotalDrivingTime)
  FLYCAR_FIELD(StatsTotalMoneySpent) FLYCAR_FIELD(StatsCompletedLevels) FLYCAR_FIELD(NoInternetPopUp)
  FLYCAR_FIELD(MarketingPopUp) FLYCAR_FIELD(TryAgainPopUp) FLYCAR_FIELD(ExitPopUpButtonTap)
  FLYCAR_FIELD(RateUsPopUpButtonTap) FLYCAR_FIELD(PausePanelButtonHome) FLYCAR_FIELD(PausePanelButtonResume)
  FLYCAR_FIELD(PausePanelButtonRestart) FLYCAR_FIELD(LevelCompleted) FLYCAR_FIELD(LevelCompleteStar)
  FLYCAR_FIELD(LevelCompleteXP) FLYCAR_FIELD(LevelCompleteCash) FLYCAR_FIELD(LevelCompleteTime)
  FLYCAR_FIELD(LevelCompleteButtonTap) FLYCAR_FIELD(CrashedPanelButtonTap) FLYCAR_FIELD(FreeCashButtonVideo)
  FLYCAR_FIELD(CrashedTruck) FLYCAR_FIELD(MarketingGameTap)
#undef FLYCAR_FIELD
  throw std::invalid_argument(std::string(field));
}

// Finds the kind from the object's real type, as All() returns pointers to the base type. A record
// of none of the three value types is "plain", which matches no table row and so fails the test.
std::string KindOf(const EventParams& record) {
  if (dynamic_cast<const EventParamsInt*>(&record)) return "int";
  if (dynamic_cast<const EventParamsString*>(&record)) return "text";
  if (dynamic_cast<const EventParamsFloat*>(&record)) return "float";
  return "plain";
}

TEST_F(EventCatalogueTest, EveryRecordHasItsNamesAndKindInTableOrder) {
  const std::vector<const EventParams*> all = Names::All();
  // Asserted, because the loop uses the same index for the table and would otherwise read past its
  // end.
  ASSERT_EQ(all.size(), std::size(kCatalogue));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Row& row = kCatalogue[i];
    SCOPED_TRACE(row.field);
    // Compares addresses and not contents, so two accessors that were swapped are caught even
    // where the records look alike.
    EXPECT_EQ(&ByField(row.field), all[i]) << "catalogue order";
    EXPECT_EQ(all[i]->EventName, row.eventName);
    EXPECT_EQ(all[i]->ParameterName, row.parameterName);
    EXPECT_EQ(KindOf(*all[i]), row.kind);
  }
}

TEST_F(EventCatalogueTest, TextFormOfEachKind) {
  Names::SessionCount().Value = 3;
  EXPECT_EQ(Names::SessionCount().ToString(), "Event session_count, Param count, Value 3");
  Names::SessionCount().Value = -12;
  EXPECT_EQ(Names::SessionCount().ToString(), "Event session_count, Param count, Value -12");
  // An absent text adds nothing after "Value ", so the expected string ends with that space.
  Names::ScreenButtonTapSplash().Value.reset();
  EXPECT_EQ(Names::ScreenButtonTapSplash().ToString(), "Event screen_button_tap, Param splash, Value ");

  // Floats: the float's own shortest digits, in the culture's general format.
  EventParamsFloat record("speed_event", "speed");
  // 0.1f is not exactly 0.1 and shows extra digits when widened to double. The expected text has
  // only the digits needed to identify the float.
  record.Value = 0.1f;
  EXPECT_EQ(record.ToString(), "Event speed_event, Param speed, Value 0.1");
  record.Value = -1234.5f;
  EXPECT_EQ(record.ToString(), "Event speed_event, Param speed, Value -1234.5");
  // The record is not written again, so the decimal comma shows that the culture is applied when
  // the text is made. The thousands are not grouped in either culture.
  Culture::SetCurrent("de_DE");
  EXPECT_EQ(record.ToString(), "Event speed_event, Param speed, Value -1234,5");
  record.Value = 0.0f;
  EXPECT_EQ(record.ToString(), "Event speed_event, Param speed, Value 0");
  // Written out in full where the general format does, not in the shorter scientific form.
  Culture::SetCurrent("en_US");
  struct Case {
    float value;
    const char* text;
  };
  // The pairs sit on both sides of each switch to scientific form. 0.0001 is written out but
  // 0.00001 becomes 1E-05; 16777216 is written out but 10000000, with a single significant digit,
  // becomes 1E+07. The exponent has a sign and at least two digits, and the last value is the
  // largest finite float.
  for (const Case& c : {Case{100000.0f, "100000"}, Case{0.0001f, "0.0001"}, Case{1234567.0f, "1234567"},
                        Case{16777216.0f, "16777216"}, Case{10000000.0f, "1E+07"}, Case{0.00001f, "1E-05"},
                        Case{-1.5e-7f, "-1.5E-07"}, Case{3.4028235e38f, "3.4028235E+38"}}) {
    record.Value = c.value;
    EXPECT_EQ(record.ToString(), std::string("Event speed_event, Param speed, Value ") + c.text);
  }
}

TEST_F(EventCatalogueTest, WritingOneRecordLeavesEveryOtherUnchanged) {
  // Lists the text of each int and text record. Position i matches Names::All()[i] only while the
  // catalogue holds just these two kinds; any other record would be skipped and shift the rest.
  auto describe = [] {
    std::vector<std::string> out;
    for (const EventParams* r : Names::All()) {
      if (auto* i = dynamic_cast<const EventParamsInt*>(r)) out.push_back(i->ToString());
      if (auto* s = dynamic_cast<const EventParamsString*>(r)) out.push_back(s->ToString());
    }
    return out;
  };
  const auto before = describe();
  Names::ScreenButtonTapSelectLevel().Value = "7";  // shares "screen_button_tap" and "Level" with others
  const auto after = describe();
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The written record is picked out by address, because its event name and its parameter name
    // also occur in other rows.
    if (Names::All()[i] == &Names::ScreenButtonTapSelectLevel())
      EXPECT_EQ(after[i], "Event screen_button_tap, Param Level, Value 7");
    else
      EXPECT_EQ(after[i], before[i]);
  }
  // The record lives longer than the fixture, so the text written above is cleared and not left
  // for later tests.
  Names::ScreenButtonTapSelectLevel().Value.reset();
}

// The first use builds the catalogue; each of these runs in a fresh process so that it really
// is the first use.
class EventCatalogueFirstUseTest : public test::AnalyticsTest {
 protected:
  // In this style GoogleTest starts the test program again for the child instead of only forking
  // it, so a catalogue built by earlier tests is not carried over. It has to be set before
  // EXPECT_EXIT is reached.
  EventCatalogueFirstUseTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EventCatalogueFirstUseTest, BuiltAtFirstUseWithThePromotedGameOfThatMoment) {
  // Only the exit code comes back from the child, so the checks are gathered into one bool and
  // reported as 0 or 1. Their order matters: IsBuilt is read before any accessor, && works from
  // left to right, and CrashedTruck() is therefore the call that builds the catalogue. The game's
  // name changes once before that call and once after it; only the first change, "Cloud Hopper",
  // may show.
  EXPECT_EXIT(
      {
        const bool builtAtStart = Names::IsBuilt();
        catalogue.randomGameName = "Cloud Hopper";  // the menu promoted another game meanwhile
        const bool ok = !builtAtStart && Names::CrashedTruck().EventName == "Crashed_Truck" && Names::IsBuilt() &&
                        Names::Internet().Value == "on" && Names::MarketingGameTap().Value == "Cloud Hopper" &&
                        Names::SessionCount().Value == 0 && !Names::ScreenButtonTapSplash().Value;
        catalogue.randomGameName = "Later Game";  // copied once: a later change is not seen
        std::exit(ok && Names::MarketingGameTap().Value == "Cloud Hopper" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EventCatalogueFirstUseTest, BuiltWithNoManagerGivesNoGameNameAndAnErrorLine) {
  // The manager's node is destroyed and a frame is run before the first accessor, so the catalogue
  // is built with no instance to ask. Only the game's name is then absent: Internet still starts
  // as "on", and the build goes through with a log line instead of failing.
  EXPECT_EXIT(
      {
        world->Destroy(manager->node());
        Frames(1);
        const bool ok = !AnalyticsManager::instance && !Names::MarketingGameTap().Value &&
                        Names::Internet().Value == "on" && Log::Contains("no analytics manager");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace flycar
