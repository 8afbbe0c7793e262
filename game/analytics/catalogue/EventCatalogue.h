#pragma once
#include <span>
#include <string_view>

namespace flycar::catalogue {

// The vocabulary of analytics events, as plain data: the game builds its event records from it
// and the collector checks every line it receives against it. Nothing here depends on anything
// else, so a maker's tool can link it without the game.

// The type a parameter's value is sent with.
enum class ParamKind { Int, Double, Text };

// One parameter an event may carry. A catalogue record is one of these under its event name;
// an event with several parameters has one entry per parameter, and an event with none has a
// single entry with an empty parameter name.
struct Entry {
  std::string_view event;
  std::string_view parameter;
  ParamKind kind;
  // The parameter is queued without a send of its own and goes out with whichever event is
  // sent next (the session counter), so any event may carry it.
  bool ridesAlong = false;
};

// The records of the game's event catalogue, in catalogue order.
inline constexpr Entry Internet{"internet", "action", ParamKind::Text};
inline constexpr Entry SessionCount{"session_count", "count", ParamKind::Int, true};
inline constexpr Entry InstallDays{"install_day", "day_count", ParamKind::Int};
inline constexpr Entry GameplayCount{"gameplay", "gplay_count", ParamKind::Int};
inline constexpr Entry ScreenButtonTapSplash{"screen_button_tap", "splash", ParamKind::Text};
inline constexpr Entry ScreenButtonTapSelectLevel{"screen_button_tap", "Level", ParamKind::Text};
inline constexpr Entry ScreenButtonTapSetting{"screen_button_tap", "setting", ParamKind::Text};
inline constexpr Entry SettingButtonDrivingMode{"Setting_Driving_Mode", "Mode", ParamKind::Text};
inline constexpr Entry SettingButtonVolume{"Setting_Volume", "Volume", ParamKind::Text};
inline constexpr Entry SettingButtonGear{"Setting_Gear", "Gear", ParamKind::Text};
inline constexpr Entry SettingButtonGraphics{"Setting_Graphics", "Graphics", ParamKind::Text};
inline constexpr Entry SettingButtonUnits{"Setting_Units", "Units", ParamKind::Text};
inline constexpr Entry FreeCashButtonFacebook{"Free_Cash_Facebook", "Facebook", ParamKind::Text};
inline constexpr Entry FreeCashButtonTwitter{"Free_Cash_Twitter", "Twitter", ParamKind::Text};
inline constexpr Entry FreeCashButtonYoutube{"Free_Cash_Youtube", "Youtube", ParamKind::Text};
inline constexpr Entry FreeCashButtonInstagram{"Free_Cash_Instagram", "Instagram", ParamKind::Text};
inline constexpr Entry FreeCashButtonWatchVideo{"Free_Cash_Watch_Video", "Watch_Video", ParamKind::Text};
inline constexpr Entry StatsTotalDrivingDistance{"Stats_Total_Driving_Distance", "Total_Driving_Distance",
                                                 ParamKind::Text};
inline constexpr Entry StatsTotalDrivingTime{"Stats_Total_Driving_Time", "Total_Driving_Time", ParamKind::Text};
inline constexpr Entry StatsTotalMoneySpent{"Stats_Total_Money_Spent", "Total_Money_Spent", ParamKind::Text};
inline constexpr Entry StatsCompletedLevels{"Stats_Total_Completed_Levels", "Total_Completed_Levels",
                                            ParamKind::Text};
inline constexpr Entry NoInternetPopUp{"No_Internet_Panel", "No_Internet", ParamKind::Text};
inline constexpr Entry MarketingPopUp{"Marketing_Panel", "Marketing", ParamKind::Text};
inline constexpr Entry TryAgainPopUp{"Try_Again_Panel", "Try_Again", ParamKind::Text};
inline constexpr Entry ExitPopUpButtonTap{"Exit_Panel", "Exit", ParamKind::Text};
inline constexpr Entry RateUsPopUpButtonTap{"Rate_Us_Panel", "Rate", ParamKind::Text};
inline constexpr Entry PausePanelButtonHome{"Pause_Panel_Home", "Home", ParamKind::Text};
inline constexpr Entry PausePanelButtonResume{"Pause_Panel_Resume", "Resume", ParamKind::Text};
inline constexpr Entry PausePanelButtonRestart{"Pause_Panel_Restart", "Restart", ParamKind::Text};
inline constexpr Entry LevelCompleted{"Level_Completed", "Level", ParamKind::Text};
inline constexpr Entry LevelCompleteStar{"Level_Complete_Star", "Stars", ParamKind::Text};
inline constexpr Entry LevelCompleteXP{"Level_Complete_XP", "XP", ParamKind::Text};
inline constexpr Entry LevelCompleteCash{"Level_Complete_Cash", "Cash", ParamKind::Text};
inline constexpr Entry LevelCompleteTime{"Level_Complete_Time", "Time", ParamKind::Text};
inline constexpr Entry LevelCompleteButtonTap{"Level_Complete_Button_Tap", "Level_Complete", ParamKind::Text};
inline constexpr Entry CrashedPanelButtonTap{"Crashed_Panel_Button_Tap", "Crashed_Panel", ParamKind::Text};
inline constexpr Entry FreeCashButtonVideo{"Free_Cash_Button_Tap", "FreeCash_Panel", ParamKind::Text};
inline constexpr Entry CrashedTruck{"Crashed_Truck", "Crashed", ParamKind::Text};
inline constexpr Entry MarketingGameTap{"Marketing_Game_Tap", "Marketing_Game", ParamKind::Text};

// The game's own events, for what the records above do not cover.
inline constexpr std::string_view kAppOpen = "app_open";              // the SDK's start event
inline constexpr std::string_view kMenuShown = "menu_shown";          // the main menu appeared
inline constexpr std::string_view kLevelStart = "level_start";        // car, mode
inline constexpr std::string_view kLevelCheckpoint = "level_checkpoint";  // car, mode, checkpoint
inline constexpr std::string_view kLevelEnd = "level_end";            // car, mode, kind, left, coins
inline constexpr std::string_view kLevelContinue = "level_continue";  // car, mode, which
inline constexpr std::string_view kCarDestroyed = "car_destroyed";    // car, mode, crashes
inline constexpr std::string_view kCarPurchase = "car_purchase";      // car, price, where, success
inline constexpr std::string_view kAdRequest = "ad_request";          // format
inline constexpr std::string_view kAdFill = "ad_fill";                // format
inline constexpr std::string_view kAdShow = "ad_show";                // format
inline constexpr std::string_view kAdClose = "ad_close";              // format
inline constexpr std::string_view kAdReward = "ad_reward";            // format
inline constexpr std::string_view kDesignDataSync = "design_data_sync";  // result, detail
inline constexpr std::string_view kQualityPreset = "quality_preset";  // preset
inline constexpr std::string_view kSettingsChange = "settings_change";    // key, value
inline constexpr std::string_view kSettingsRebind = "settings_rebind";    // action, slot, input
inline constexpr std::string_view kSettingsControlsReset = "settings_controls_reset";

// Every entry: the records above, then the game's own events.
std::span<const Entry> Entries();
// The entries of one event name, empty when the name is unknown.
std::span<const Entry> EntriesOf(std::string_view event);
// The user properties the game sets.
std::span<const std::string_view> UserProperties();
// The wire name of a kind ("int", "double", "text").
std::string_view KindName(ParamKind kind);

}  // namespace flycar::catalogue
