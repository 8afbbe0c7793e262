/*
 * Holds the one live copy of the analytics records. Each takes its event and parameter name from
 * an entry of the shared vocabulary and lives in a single function-local static, which the
 * accessors hand out by reference. Callers therefore write to the same value slots that
 * AnalyticsManager reads when a report runs. Building looks up the promoted game's name through
 * AnalyticsManager::instance, so the manager and its gameURL need to be in place before the first
 * accessor call, or that value starts absent. A new event needs a member, an accessor and a line
 * in All().
 */
#include "game/analytics/AnalyticEventParamNames.h"

#include <atomic>

#include "engine/Log.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/analytics/catalogue/EventCatalogue.h"
#include "game/designdata/GameURL.h"

namespace flycar {
namespace {

// Kept outside the catalogue so that IsBuilt can answer without going through Records(), which
// would itself build everything. It is constant-initialised, so it already reads false while other
// statics of the program are still being set up.
std::atomic<bool> gBuilt{false};

// The promoted game's name for Marketing_Game_Tap; absent, with an error line, when there is
// no analytics manager or it holds no catalogue asset.
std::optional<std::string> PromotedGameName() {
  // Tested first because the next test goes through the instance. Either failure costs only this
  // one start value: the build goes on, and the two messages tell the causes apart in the log.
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
  // Copies the name as it is now. If it is "A" during the build and the asset later holds "B", the
  // record still says "A" until a caller writes its value.
  return AnalyticsManager::instance->gameURL->randomGameName;
}

// Makes an owned string from one field of the entry. The two calls in a member's initialiser must
// name the same entry, or a value would go out under another event's parameter name.
std::string Event(const catalogue::Entry& entry) { return std::string(entry.event); }
std::string Param(const catalogue::Entry& entry) { return std::string(entry.parameter); }

// The records, constructed in catalogue order from the shared vocabulary.
struct Catalogue {
  // The catalogue:: prefix is needed: inside this struct the bare name means the member being
  // initialised, not the vocabulary entry of the same name.
  EventParamsString Internet{Event(catalogue::Internet), Param(catalogue::Internet)};
  // These three are the only integer records. The kind matters to callers, because the value forms
  // of LogFireBaseEvent check it before they write.
  EventParamsInt SessionCount{Event(catalogue::SessionCount), Param(catalogue::SessionCount)};
  EventParamsInt InstallDays{Event(catalogue::InstallDays), Param(catalogue::InstallDays)};
  EventParamsInt GameplayCount{Event(catalogue::GameplayCount), Param(catalogue::GameplayCount)};
  // This record and the next two share the event "screen_button_tap" and differ only in their
  // parameter, so a splash tap and a settings tap arrive as the same event with different
  // parameter names.
  EventParamsString ScreenButtonTapSplash{Event(catalogue::ScreenButtonTapSplash), Param(catalogue::ScreenButtonTapSplash)};
  EventParamsString ScreenButtonTapSelectLevel{Event(catalogue::ScreenButtonTapSelectLevel), Param(catalogue::ScreenButtonTapSelectLevel)};
  EventParamsString ScreenButtonTapSetting{Event(catalogue::ScreenButtonTapSetting), Param(catalogue::ScreenButtonTapSetting)};
  EventParamsString SettingButtonDrivingMode{Event(catalogue::SettingButtonDrivingMode), Param(catalogue::SettingButtonDrivingMode)};
  EventParamsString SettingButtonVolume{Event(catalogue::SettingButtonVolume), Param(catalogue::SettingButtonVolume)};
  EventParamsString SettingButtonGear{Event(catalogue::SettingButtonGear), Param(catalogue::SettingButtonGear)};
  EventParamsString SettingButtonGraphics{Event(catalogue::SettingButtonGraphics), Param(catalogue::SettingButtonGraphics)};
  EventParamsString SettingButtonUnits{Event(catalogue::SettingButtonUnits), Param(catalogue::SettingButtonUnits)};
  EventParamsString FreeCashButtonFacebook{Event(catalogue::FreeCashButtonFacebook), Param(catalogue::FreeCashButtonFacebook)};
  EventParamsString FreeCashButtonTwitter{Event(catalogue::FreeCashButtonTwitter), Param(catalogue::FreeCashButtonTwitter)};
  EventParamsString FreeCashButtonYoutube{Event(catalogue::FreeCashButtonYoutube), Param(catalogue::FreeCashButtonYoutube)};
  EventParamsString FreeCashButtonInstagram{Event(catalogue::FreeCashButtonInstagram), Param(catalogue::FreeCashButtonInstagram)};
  EventParamsString FreeCashButtonWatchVideo{Event(catalogue::FreeCashButtonWatchVideo), Param(catalogue::FreeCashButtonWatchVideo)};
  EventParamsString StatsTotalDrivingDistance{Event(catalogue::StatsTotalDrivingDistance), Param(catalogue::StatsTotalDrivingDistance)};
  EventParamsString StatsTotalDrivingTime{Event(catalogue::StatsTotalDrivingTime), Param(catalogue::StatsTotalDrivingTime)};
  EventParamsString StatsTotalMoneySpent{Event(catalogue::StatsTotalMoneySpent), Param(catalogue::StatsTotalMoneySpent)};
  EventParamsString StatsCompletedLevels{Event(catalogue::StatsCompletedLevels), Param(catalogue::StatsCompletedLevels)};
  EventParamsString NoInternetPopUp{Event(catalogue::NoInternetPopUp), Param(catalogue::NoInternetPopUp)};
  EventParamsString MarketingPopUp{Event(catalogue::MarketingPopUp), Param(catalogue::MarketingPopUp)};
  EventParamsString TryAgainPopUp{Event(catalogue::TryAgainPopUp), Param(catalogue::TryAgainPopUp)};
  EventParamsString ExitPopUpButtonTap{Event(catalogue::ExitPopUpButtonTap), Param(catalogue::ExitPopUpButtonTap)};
  EventParamsString RateUsPopUpButtonTap{Event(catalogue::RateUsPopUpButtonTap), Param(catalogue::RateUsPopUpButtonTap)};
  EventParamsString PausePanelButtonHome{Event(catalogue::PausePanelButtonHome), Param(catalogue::PausePanelButtonHome)};
  EventParamsString PausePanelButtonResume{Event(catalogue::PausePanelButtonResume), Param(catalogue::PausePanelButtonResume)};
  EventParamsString PausePanelButtonRestart{Event(catalogue::PausePanelButtonRestart), Param(catalogue::PausePanelButtonRestart)};
  EventParamsString LevelCompleted{Event(catalogue::LevelCompleted), Param(catalogue::LevelCompleted)};
  // Star, XP, cash and time are text records. A number given to LogFireBaseEvent for one of them,
  // say 500 for LevelCompleteCash, picks the integer form and raises std::invalid_argument; the
  // text "500" is accepted.
  EventParamsString LevelCompleteStar{Event(catalogue::LevelCompleteStar), Param(catalogue::LevelCompleteStar)};
  EventParamsString LevelCompleteXP{Event(catalogue::LevelCompleteXP), Param(catalogue::LevelCompleteXP)};
  EventParamsString LevelCompleteCash{Event(catalogue::LevelCompleteCash), Param(catalogue::LevelCompleteCash)};
  EventParamsString LevelCompleteTime{Event(catalogue::LevelCompleteTime), Param(catalogue::LevelCompleteTime)};
  EventParamsString LevelCompleteButtonTap{Event(catalogue::LevelCompleteButtonTap), Param(catalogue::LevelCompleteButtonTap)};
  EventParamsString CrashedPanelButtonTap{Event(catalogue::CrashedPanelButtonTap), Param(catalogue::CrashedPanelButtonTap)};
  // Not the same as FreeCashButtonWatchVideo: this one reports "Free_Cash_Button_Tap", the other
  // "Free_Cash_Watch_Video". Both are text records, so using the wrong accessor compiles and files
  // the tap under the other event.
  EventParamsString FreeCashButtonVideo{Event(catalogue::FreeCashButtonVideo), Param(catalogue::FreeCashButtonVideo)};
  EventParamsString CrashedTruck{Event(catalogue::CrashedTruck), Param(catalogue::CrashedTruck)};
  EventParamsString MarketingGameTap{Event(catalogue::MarketingGameTap), Param(catalogue::MarketingGameTap)};

  // By the time the body runs, the members above have their names. Only two records get a start
  // value here; the others keep what their own class gives them.
  Catalogue() {
    Internet.Value = "on";
    // This runs while the static in Records() is still under construction, so nothing reached from
    // the lookup may call an accessor of this class: entering a static's initialisation again from
    // within it is undefined behaviour.
    MarketingGameTap.Value = PromotedGameName();
    // Comes last, so the flag turns true only when the start values are in place. If something
    // above throws, the static counts as not constructed, the flag stays false and the next
    // accessor call builds again.
    gBuilt = true;
  }
};

Catalogue& Records() {
  // The language makes concurrent first callers wait for this construction, but that covers the
  // build alone, not later writes to the values. The object never moves, so references and
  // pointers to its records stay valid until the program's statics are destroyed; AnalyticsManager
  // relies on this when it queues a record's address.
  static Catalogue catalogue;
  return catalogue;
}

}  // namespace

// Each accessor goes through Records(), so whichever is called first builds the whole catalogue,
// not just its own record. The reference leads to shared state: a value written through it stays
// for the next caller until someone overwrites it.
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
// The value can be absent here, when the build found no manager or no game catalogue. A caller
// that wants a name chosen since then has to write it before the send.
EventParamsString& AnalyticEventParamNames::MarketingGameTap() { return Records().MarketingGameTap; }

// Reads the flag alone, so asking neither builds the catalogue nor sets off the game-name lookup.
bool AnalyticEventParamNames::IsBuilt() { return gBuilt; }

// The list is kept by hand in the order of the members, and the compiler does not notice a record
// left out of it. Each call returns a new vector, but its pointers lead to the live records, so
// values read through them later are the current ones.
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
