#include "game/analytics/catalogue/EventCatalogue.h"

#include <array>

namespace flycar::catalogue {
namespace {

constexpr Entry Own(std::string_view event, std::string_view parameter, ParamKind kind) {
  return Entry{event, parameter, kind};
}

// Entries of one event follow each other, so an event's entries are one stretch of the table.
constexpr std::array kEntries{
    Internet,
    SessionCount,
    InstallDays,
    GameplayCount,
    ScreenButtonTapSplash,
    ScreenButtonTapSelectLevel,
    ScreenButtonTapSetting,
    SettingButtonDrivingMode,
    SettingButtonVolume,
    SettingButtonGear,
    SettingButtonGraphics,
    SettingButtonUnits,
    FreeCashButtonFacebook,
    FreeCashButtonTwitter,
    FreeCashButtonYoutube,
    FreeCashButtonInstagram,
    FreeCashButtonWatchVideo,
    StatsTotalDrivingDistance,
    StatsTotalDrivingTime,
    StatsTotalMoneySpent,
    StatsCompletedLevels,
    NoInternetPopUp,
    MarketingPopUp,
    TryAgainPopUp,
    ExitPopUpButtonTap,
    RateUsPopUpButtonTap,
    PausePanelButtonHome,
    PausePanelButtonResume,
    PausePanelButtonRestart,
    LevelCompleted,
    LevelCompleteStar,
    LevelCompleteXP,
    LevelCompleteCash,
    LevelCompleteTime,
    LevelCompleteButtonTap,
    CrashedPanelButtonTap,
    FreeCashButtonVideo,
    CrashedTruck,
    MarketingGameTap,
    Own(kAppOpen, "", ParamKind::Text),
    Own(kMenuShown, "", ParamKind::Text),
    // car: the car's index; mode: 1 countdown, 2 fuel gauge.
    Own(kLevelStart, "car", ParamKind::Int),
    Own(kLevelStart, "mode", ParamKind::Int),
    // checkpoint: checkpoints scored in this run so far (1 for the first).
    Own(kLevelCheckpoint, "car", ParamKind::Int),
    Own(kLevelCheckpoint, "mode", ParamKind::Int),
    Own(kLevelCheckpoint, "checkpoint", ParamKind::Int),
    // kind: "time_up", "fuel_over" or "crash"; left: seconds or fuel left; coins: earned in the run.
    Own(kLevelEnd, "car", ParamKind::Int),
    Own(kLevelEnd, "mode", ParamKind::Int),
    Own(kLevelEnd, "kind", ParamKind::Text),
    Own(kLevelEnd, "left", ParamKind::Double),
    Own(kLevelEnd, "coins", ParamKind::Int),
    // which: the end state the continue resumes ("time_up", "fuel_over", "crash").
    Own(kLevelContinue, "car", ParamKind::Int),
    Own(kLevelContinue, "mode", ParamKind::Int),
    Own(kLevelContinue, "which", ParamKind::Text),
    // crashes: the crash count that destroyed the car.
    Own(kCarDestroyed, "car", ParamKind::Int),
    Own(kCarDestroyed, "mode", ParamKind::Int),
    Own(kCarDestroyed, "crashes", ParamKind::Int),
    // where: "menu" or "offer"; success: 1 bought, 0 not enough coins.
    Own(kCarPurchase, "car", ParamKind::Int),
    Own(kCarPurchase, "price", ParamKind::Int),
    Own(kCarPurchase, "where", ParamKind::Text),
    Own(kCarPurchase, "success", ParamKind::Int),
    // format: "banner", "interstitial" or "rewarded".
    Own(kAdRequest, "format", ParamKind::Text),
    Own(kAdFill, "format", ParamKind::Text),
    Own(kAdShow, "format", ParamKind::Text),
    Own(kAdClose, "format", ParamKind::Text),
    Own(kAdReward, "format", ParamKind::Text),
    // result: "ok" or "failed"; detail: why it failed.
    Own(kDesignDataSync, "result", ParamKind::Text),
    Own(kDesignDataSync, "detail", ParamKind::Text),
    // preset: the quality preset's name.
    Own(kQualityPreset, "preset", ParamKind::Text),
    // key: the setting's settings key; value: the value stored, as text.
    Own(kSettingsChange, "key", ParamKind::Text),
    Own(kSettingsChange, "value", ParamKind::Text),
    // action: the action's id; slot: "key1", "key2" or "pad"; input: a key's place on the
    // keyboard (its scancode, whatever the layout prints on it), a gamepad input's name, or
    // "none" when cleared.
    Own(kSettingsRebind, "action", ParamKind::Text),
    Own(kSettingsRebind, "slot", ParamKind::Text),
    Own(kSettingsRebind, "input", ParamKind::Text),
    Own(kSettingsControlsReset, "", ParamKind::Text),
};

constexpr bool EventsAreContiguous() {
  for (std::size_t i = 0; i < kEntries.size(); ++i)
    for (std::size_t j = i + 2; j < kEntries.size(); ++j)
      if (kEntries[i].event == kEntries[j].event && kEntries[j - 1].event != kEntries[j].event) return false;
  return true;
}
static_assert(EventsAreContiguous(), "the entries of an event must follow each other");

constexpr std::array<std::string_view, 3> kUserProperties{"session_count", "consec_days_played",
                                                          "days_since_lastplay"};

}  // namespace

std::span<const Entry> Entries() { return kEntries; }

std::span<const Entry> EntriesOf(std::string_view event) {
  std::size_t first = 0;
  while (first < kEntries.size() && kEntries[first].event != event) ++first;
  std::size_t end = first;
  while (end < kEntries.size() && kEntries[end].event == event) ++end;
  return std::span<const Entry>(kEntries).subspan(first, end - first);
}

std::span<const std::string_view> UserProperties() { return kUserProperties; }

std::string_view KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Int: return "int";
    case ParamKind::Double: return "double";
    case ParamKind::Text: return "text";
  }
  return "text";
}

}  // namespace flycar::catalogue
