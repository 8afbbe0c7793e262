#include "game/analytics/AnalyticEventParamNames.h"

#include <atomic>

#include "engine/Log.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/designdata/GameURL.h"

namespace flycar {
namespace {

std::atomic<bool> gBuilt{false};

// The promoted game's name for Marketing_Game_Tap; absent, with an error line, when there is
// no analytics manager or it holds no catalogue asset.
std::optional<std::string> PromotedGameName() {
  if (!AnalyticsManager::instance) {
    Log::Error("analytics: event catalogue built with no analytics manager; "
               "Marketing_Game_Tap starts with no game name");
    return std::nullopt;
  }
  if (!AnalyticsManager::instance->gameURL) {
    Log::Error("analytics: event catalogue built while the analytics manager has no game catalogue; "
               "Marketing_Game_Tap starts with no game name");
    return std::nullopt;
  }
  return AnalyticsManager::instance->gameURL->randomGameName;
}

// The records, constructed in catalogue order.
struct Catalogue {
  EventParamsString Internet{"internet", "action"};
  EventParamsInt SessionCount{"session_count", "count"};
  EventParamsInt InstallDays{"install_day", "day_count"};
  EventParamsInt GameplayCount{"gameplay", "gplay_count"};
  EventParamsString ScreenButtonTapSplash{"screen_button_tap", "splash"};
  EventParamsString ScreenButtonTapSelectLevel{"screen_button_tap", "Level"};
  EventParamsString ScreenButtonTapSetting{"screen_button_tap", "setting"};
  EventParamsString SettingButtonDrivingMode{"Setting_Driving_Mode", "Mode"};
  EventParamsString SettingButtonVolume{"Setting_Volume", "Volume"};
  EventParamsString SettingButtonGear{"Setting_Gear", "Gear"};
  EventParamsString SettingButtonGraphics{"Setting_Graphics", "Graphics"};
  EventParamsString SettingButtonUnits{"Setting_Units", "Units"};
  EventParamsString FreeCashButtonFacebook{"Free_Cash_Facebook", "Facebook"};
  EventParamsString FreeCashButtonTwitter{"Free_Cash_Twitter", "Twitter"};
  EventParamsString FreeCashButtonYoutube{"Free_Cash_Youtube", "Youtube"};
  EventParamsString FreeCashButtonInstagram{"Free_Cash_Instagram", "Instagram"};
  EventParamsString FreeCashButtonWatchVideo{"Free_Cash_Watch_Video", "Watch_Video"};
  EventParamsString StatsTotalDrivingDistance{"Stats_Total_Driving_Distance", "Total_Driving_Distance"};
  EventParamsString StatsTotalDrivingTime{"Stats_Total_Driving_Time", "Total_Driving_Time"};
  EventParamsString StatsTotalMoneySpent{"Stats_Total_Money_Spent", "Total_Money_Spent"};
  EventParamsString StatsCompletedLevels{"Stats_Total_Completed_Levels", "Total_Completed_Levels"};
  EventParamsString NoInternetPopUp{"No_Internet_Panel", "No_Internet"};
  EventParamsString MarketingPopUp{"Marketing_Panel", "Marketing"};
  EventParamsString TryAgainPopUp{"Try_Again_Panel", "Try_Again"};
  EventParamsString ExitPopUpButtonTap{"Exit_Panel", "Exit"};
  EventParamsString RateUsPopUpButtonTap{"Rate_Us_Panel", "Rate"};
  EventParamsString PausePanelButtonHome{"Pause_Panel_Home", "Home"};
  EventParamsString PausePanelButtonResume{"Pause_Panel_Resume", "Resume"};
  EventParamsString PausePanelButtonRestart{"Pause_Panel_Restart", "Restart"};
  EventParamsString LevelCompleted{"Level_Completed", "Level"};
  EventParamsString LevelCompleteStar{"Level_Complete_Star", "Stars"};
  EventParamsString LevelCompleteXP{"Level_Complete_XP", "XP"};
  EventParamsString LevelCompleteCash{"Level_Complete_Cash", "Cash"};
  EventParamsString LevelCompleteTime{"Level_Complete_Time", "Time"};
  EventParamsString LevelCompleteButtonTap{"Level_Complete_Button_Tap", "Level_Complete"};
  EventParamsString CrashedPanelButtonTap{"Crashed_Panel_Button_Tap", "Crashed_Panel"};
  EventParamsString FreeCashButtonVideo{"Free_Cash_Button_Tap", "FreeCash_Panel"};
  EventParamsString CrashedTruck{"Crashed_Truck", "Crashed"};
  EventParamsString MarketingGameTap{"Marketing_Game_Tap", "Marketing_Game"};

  Catalogue() {
    Internet.Value = "on";
    MarketingGameTap.Value = PromotedGameName();
    gBuilt = true;
  }
};

Catalogue& Records() {
  static Catalogue catalogue;
  return catalogue;
}

}  // namespace

EventParamsString& AnalyticEventParamNames::Internet() { return Records().Internet; }
EventParamsInt& AnalyticEventParamNames::SessionCount() { return Records().SessionCount; }
EventParamsInt& AnalyticEventParamNames::InstallDays() { return Records().InstallDays; }
EventParamsInt& AnalyticEventParamNames::GameplayCount() { return Records().GameplayCount; }
EventParamsString& AnalyticEventParamNames::ScreenButtonTapSplash() { return Records().ScreenButtonTapSplash; }
EventParamsString& AnalyticEventParamNames::ScreenButtonTapSelectLevel() { return Records().ScreenButtonTapSelectLevel; }
EventParamsString& AnalyticEventParamNames::ScreenButtonTapSetting() { return Records().ScreenButtonTapSetting; }
EventParamsString& AnalyticEventParamNames::SettingButtonDrivingMode() { return Records().SettingButtonDrivingMode; }
EventParamsString& AnalyticEventParamNames::SettingButtonVolume() { return Records().SettingButtonVolume; }
EventParamsString& AnalyticEventParamNames::SettingButtonGear() { return Records().SettingButtonGear; }
EventParamsString& AnalyticEventParamNames::SettingButtonGraphics() { return Records().SettingButtonGraphics; }
EventParamsString& AnalyticEventParamNames::SettingButtonUnits() { return Records().SettingButtonUnits; }
EventParamsString& AnalyticEventParamNames::FreeCashButtonFacebook() { return Records().FreeCashButtonFacebook; }
EventParamsString& AnalyticEventParamNames::FreeCashButtonTwitter() { return Records().FreeCashButtonTwitter; }
EventParamsString& AnalyticEventParamNames::FreeCashButtonYoutube() { return Records().FreeCashButtonYoutube; }
EventParamsString& AnalyticEventParamNames::FreeCashButtonInstagram() { return Records().FreeCashButtonInstagram; }
EventParamsString& AnalyticEventParamNames::FreeCashButtonWatchVideo() { return Records().FreeCashButtonWatchVideo; }
EventParamsString& AnalyticEventParamNames::StatsTotalDrivingDistance() { return Records().StatsTotalDrivingDistance; }
EventParamsString& AnalyticEventParamNames::StatsTotalDrivingTime() { return Records().StatsTotalDrivingTime; }
EventParamsString& AnalyticEventParamNames::StatsTotalMoneySpent() { return Records().StatsTotalMoneySpent; }
EventParamsString& AnalyticEventParamNames::StatsCompletedLevels() { return Records().StatsCompletedLevels; }
EventParamsString& AnalyticEventParamNames::NoInternetPopUp() { return Records().NoInternetPopUp; }
EventParamsString& AnalyticEventParamNames::MarketingPopUp() { return Records().MarketingPopUp; }
EventParamsString& AnalyticEventParamNames::TryAgainPopUp() { return Records().TryAgainPopUp; }
EventParamsString& AnalyticEventParamNames::ExitPopUpButtonTap() { return Records().ExitPopUpButtonTap; }
EventParamsString& AnalyticEventParamNames::RateUsPopUpButtonTap() { return Records().RateUsPopUpButtonTap; }
EventParamsString& AnalyticEventParamNames::PausePanelButtonHome() { return Records().PausePanelButtonHome; }
EventParamsString& AnalyticEventParamNames::PausePanelButtonResume() { return Records().PausePanelButtonResume; }
EventParamsString& AnalyticEventParamNames::PausePanelButtonRestart() { return Records().PausePanelButtonRestart; }
EventParamsString& AnalyticEventParamNames::LevelCompleted() { return Records().LevelCompleted; }
EventParamsString& AnalyticEventParamNames::LevelCompleteStar() { return Records().LevelCompleteStar; }
EventParamsString& AnalyticEventParamNames::LevelCompleteXP() { return Records().LevelCompleteXP; }
EventParamsString& AnalyticEventParamNames::LevelCompleteCash() { return Records().LevelCompleteCash; }
EventParamsString& AnalyticEventParamNames::LevelCompleteTime() { return Records().LevelCompleteTime; }
EventParamsString& AnalyticEventParamNames::LevelCompleteButtonTap() { return Records().LevelCompleteButtonTap; }
EventParamsString& AnalyticEventParamNames::CrashedPanelButtonTap() { return Records().CrashedPanelButtonTap; }
EventParamsString& AnalyticEventParamNames::FreeCashButtonVideo() { return Records().FreeCashButtonVideo; }
EventParamsString& AnalyticEventParamNames::CrashedTruck() { return Records().CrashedTruck; }
EventParamsString& AnalyticEventParamNames::MarketingGameTap() { return Records().MarketingGameTap; }

bool AnalyticEventParamNames::IsBuilt() { return gBuilt; }

std::vector<const EventParams*> AnalyticEventParamNames::All() {
  const Catalogue& r = Records();
  return {
      &r.Internet,
      &r.SessionCount,
      &r.InstallDays,
      &r.GameplayCount,
      &r.ScreenButtonTapSplash,
      &r.ScreenButtonTapSelectLevel,
      &r.ScreenButtonTapSetting,
      &r.SettingButtonDrivingMode,
      &r.SettingButtonVolume,
      &r.SettingButtonGear,
      &r.SettingButtonGraphics,
      &r.SettingButtonUnits,
      &r.FreeCashButtonFacebook,
      &r.FreeCashButtonTwitter,
      &r.FreeCashButtonYoutube,
      &r.FreeCashButtonInstagram,
      &r.FreeCashButtonWatchVideo,
      &r.StatsTotalDrivingDistance,
      &r.StatsTotalDrivingTime,
      &r.StatsTotalMoneySpent,
      &r.StatsCompletedLevels,
      &r.NoInternetPopUp,
      &r.MarketingPopUp,
      &r.TryAgainPopUp,
      &r.ExitPopUpButtonTap,
      &r.RateUsPopUpButtonTap,
      &r.PausePanelButtonHome,
      &r.PausePanelButtonResume,
      &r.PausePanelButtonRestart,
      &r.LevelCompleted,
      &r.LevelCompleteStar,
      &r.LevelCompleteXP,
      &r.LevelCompleteCash,
      &r.LevelCompleteTime,
      &r.LevelCompleteButtonTap,
      &r.CrashedPanelButtonTap,
      &r.FreeCashButtonVideo,
      &r.CrashedTruck,
      &r.MarketingGameTap};
}

}  // namespace flycar
