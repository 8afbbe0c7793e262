#pragma once
#include <string_view>
#include <vector>

#include "game/analytics/EventParams.h"
#include "game/analytics/EventParamsInt.h"
#include "game/analytics/EventParamsString.h"

namespace flycar {

// The catalogue of every analytics event the game can send: one shared record per event, with
// its event name, parameter name and a value slot that callers write before a send. The whole
// catalogue is built at the first call of any accessor (not at program start); "internet"
// starts "on" and "Marketing_Game_Tap" copies the promoted game's name of that moment from
// AnalyticsManager::instance->gameURL. Records are never replaced, only their values change.
// Main thread only.
class AnalyticEventParamNames {
 public:
  AnalyticEventParamNames() = delete;
  // "internet" / "action".
  static EventParamsString& Internet();
  // "session_count" / "count".
  static EventParamsInt& SessionCount();
  // "install_day" / "day_count".
  static EventParamsInt& InstallDays();
  // "gameplay" / "gplay_count".
  static EventParamsInt& GameplayCount();
  // "screen_button_tap" / "splash".
  static EventParamsString& ScreenButtonTapSplash();
  // "screen_button_tap" / "Level".
  static EventParamsString& ScreenButtonTapSelectLevel();
  // "screen_button_tap" / "setting".
  static EventParamsString& ScreenButtonTapSetting();
  // "Setting_Driving_Mode" / "Mode".
  static EventParamsString& SettingButtonDrivingMode();
  // "Setting_Volume" / "Volume".
  static EventParamsString& SettingButtonVolume();
  // "Setting_Gear" / "Gear".
  static EventParamsString& SettingButtonGear();
  // "Setting_Graphics" / "Graphics".
  static EventParamsString& SettingButtonGraphics();
  // "Setting_Units" / "Units".
  static EventParamsString& SettingButtonUnits();
  // "Free_Cash_Facebook" / "Facebook".
  static EventParamsString& FreeCashButtonFacebook();
  // "Free_Cash_Twitter" / "Twitter".
  static EventParamsString& FreeCashButtonTwitter();
  // "Free_Cash_Youtube" / "Youtube".
  static EventParamsString& FreeCashButtonYoutube();
  // "Free_Cash_Instagram" / "Instagram".
  static EventParamsString& FreeCashButtonInstagram();
  // "Free_Cash_Watch_Video" / "Watch_Video".
  static EventParamsString& FreeCashButtonWatchVideo();
  // "Stats_Total_Driving_Distance" / "Total_Driving_Distance".
  static EventParamsString& StatsTotalDrivingDistance();
  // "Stats_Total_Driving_Time" / "Total_Driving_Time".
  static EventParamsString& StatsTotalDrivingTime();
  // "Stats_Total_Money_Spent" / "Total_Money_Spent".
  static EventParamsString& StatsTotalMoneySpent();
  // "Stats_Total_Completed_Levels" / "Total_Completed_Levels".
  static EventParamsString& StatsCompletedLevels();
  // "No_Internet_Panel" / "No_Internet".
  static EventParamsString& NoInternetPopUp();
  // "Marketing_Panel" / "Marketing".
  static EventParamsString& MarketingPopUp();
  // "Try_Again_Panel" / "Try_Again".
  static EventParamsString& TryAgainPopUp();
  // "Exit_Panel" / "Exit".
  static EventParamsString& ExitPopUpButtonTap();
  // "Rate_Us_Panel" / "Rate".
  static EventParamsString& RateUsPopUpButtonTap();
  // "Pause_Panel_Home" / "Home".
  static EventParamsString& PausePanelButtonHome();
  // "Pause_Panel_Resume" / "Resume".
  static EventParamsString& PausePanelButtonResume();
  // "Pause_Panel_Restart" / "Restart".
  static EventParamsString& PausePanelButtonRestart();
  // "Level_Completed" / "Level".
  static EventParamsString& LevelCompleted();
  // "Level_Complete_Star" / "Stars".
  static EventParamsString& LevelCompleteStar();
  // "Level_Complete_XP" / "XP".
  static EventParamsString& LevelCompleteXP();
  // "Level_Complete_Cash" / "Cash".
  static EventParamsString& LevelCompleteCash();
  // "Level_Complete_Time" / "Time".
  static EventParamsString& LevelCompleteTime();
  // "Level_Complete_Button_Tap" / "Level_Complete".
  static EventParamsString& LevelCompleteButtonTap();
  // "Crashed_Panel_Button_Tap" / "Crashed_Panel".
  static EventParamsString& CrashedPanelButtonTap();
  // "Free_Cash_Button_Tap" / "FreeCash_Panel".
  static EventParamsString& FreeCashButtonVideo();
  // "Crashed_Truck" / "Crashed".
  static EventParamsString& CrashedTruck();
  // "Marketing_Game_Tap" / "Marketing_Game".
  static EventParamsString& MarketingGameTap();

  // Whether the catalogue has been built (by the first call of an accessor).
  static bool IsBuilt();
  // Every record, in catalogue order (builds the catalogue).
  static std::vector<const EventParams*> All();
};

}  // namespace flycar
