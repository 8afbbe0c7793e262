// The game's reports at the moments they name: the catalogue's records and the game's own events.
#include <algorithm>

#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/analytics/EventParamsString.h"
#include "game/analytics/catalogue/EventCatalogue.h"
#include "game/state/KeyBindings.h"
#include "plugins/analytics/Analytics.h"

namespace flycar {

// The closure owns copies of the name and the parameters, because the text behind the view may be
// gone by the time the queued action runs LogEvent.
void AnalyticsManager::Send(std::string_view event, std::vector<AnalyticsParameter> parameters) {
  Defer(std::make_shared<const std::function<void()>>(
      [event = std::string(event), parameters = std::move(parameters)] { Analytics::LogEvent(event, parameters); }));
}

// Reads the run when the report is built, not when it is sent, so a queued report keeps its car
// and mode even if LevelStarted replaces the run first.
std::vector<AnalyticsParameter> AnalyticsManager::RunParameters(std::vector<AnalyticsParameter> more) {
  std::vector<AnalyticsParameter> all{{"car", run.car}, {"mode", run.mode}};
  for (AnalyticsParameter& p : more) all.push_back(std::move(p));
  return all;
}

void AnalyticsManager::Report(EventParamsString& record, std::string_view value) {
  if (!instance) return;
  LogFireBaseEvent(record, std::optional<std::string>(std::string(value)), true);
}

void AnalyticsManager::MenuShown() {
  if (instance) Send(catalogue::kMenuShown, {});
}

void AnalyticsManager::LevelStarted(std::int32_t car, std::int32_t mode) {
  // Set before the instance check, so a run begun without a manager still has its car, mode and
  // zeroed counts for later reports.
  run = Run{car, mode, 0, 0};
  if (instance) Send(catalogue::kLevelStart, RunParameters({}));
}

// Counts even when nothing can be sent. After checkpoints worth 50 and 70 coins the second report
// carries checkpoint 2, and the 120 coins wait in the run until LevelEnded sends them.
void AnalyticsManager::CheckpointReached(std::int32_t coins) {
  ++run.checkpoints;
  run.coins += coins;
  if (instance) Send(catalogue::kLevelCheckpoint, RunParameters({{"checkpoint", run.checkpoints}}));
}

// Leaves the run as it is, so checkpoints after a continue add to the same totals and a second end
// reports the coins of the whole run. An end by "time_up" in mode 1 sends level_end and then
// Level_Completed with "countdown"; a "crash" sends level_end alone.
void AnalyticsManager::LevelEnded(std::string_view kind, double left) {
  if (!instance) return;
  Send(catalogue::kLevelEnd,
       RunParameters({{"kind", std::string(kind)}, {"left", left}, {"coins", run.coins}}));
  // Running out of time or fuel is the end of a completed level; a crash is not.
  if (kind != "crash") Report(AnalyticEventParamNames::LevelCompleted(), run.mode == 2 ? "fuel" : "countdown");
}

void AnalyticsManager::LevelContinued(std::string_view which) {
  if (instance) Send(catalogue::kLevelContinue, RunParameters({{"which", std::string(which)}}));
}

void AnalyticsManager::CarDestroyed(std::int32_t crashes) {
  if (instance) Send(catalogue::kCarDestroyed, RunParameters({{"crashes", crashes}}));
}

void AnalyticsManager::CarPurchase(std::int32_t car, std::int32_t price, std::string_view where, bool success) {
  if (!instance) return;
  // A refused purchase is reported too, with success as 0, since the catalogue declares that
  // parameter an integer.
  Send(catalogue::kCarPurchase,
       {{"car", car}, {"price", price}, {"where", std::string(where)}, {"success", success ? 1 : 0}});
}

void AnalyticsManager::AdRequested(std::string_view format, bool filled) {
  if (!instance) return;
  Send(catalogue::kAdRequest, {{"format", std::string(format)}});
  // Follows the request's own event, so a filled request counts once under each name and an
  // unfilled one only as a request.
  if (filled) Send(catalogue::kAdFill, {{"format", std::string(format)}});
}

void AnalyticsManager::AdEvent(std::string_view event, std::string_view format) {
  if (instance) Send(event, {{"format", std::string(format)}});
}

void AnalyticsManager::DesignDataSynced(bool ok, std::string_view detail) {
  if (!instance) return;
  std::vector<AnalyticsParameter> parameters{{"result", ok ? "ok" : "failed"}};
  // A successful sync carries the result alone.
  if (!ok) parameters.emplace_back("detail", std::string(detail));
  Send(catalogue::kDesignDataSync, std::move(parameters));
}

void AnalyticsManager::QualityPreset(std::string_view preset) {
  if (instance) Send(catalogue::kQualityPreset, {{"preset", std::string(preset)}});
}

void AnalyticsManager::SettingChanged(std::string_view key, std::string_view value) {
  if (instance) Send(catalogue::kSettingsChange, {{"key", std::string(key)}, {"value", std::string(value)}});
}

// Reads the input back from the bindings, so it must be called after the change is stored; a
// cleared slot then reports "none".
void AnalyticsManager::BindingChanged(const KeyBindings& bindings, flycar::Action action, int slot) {
  if (!instance) return;
  std::string input = "none";
  if (slot < KeyBindings::kKeySlots) {
    if (const KeyPosition key = bindings.key(action, slot); key != KeyPosition::None)
      input = std::to_string(static_cast<int>(key));
  } else if (bindings.pad(action) != PadInput::None) {
    input = std::string(KeyBindings::PadName(bindings.pad(action)));
  }
  // The clamp below keeps the index inside these three names, so a slot of 7 is labelled "pad".
  const char* slots[] = {"key1", "key2", "pad"};
  Send(catalogue::kSettingsRebind, {{"action", std::string(KeyBindings::Id(action))},
                                    {"slot", slots[std::clamp(slot, 0, 2)]}, {"input", std::move(input)}});
}

void AnalyticsManager::BindingsReset() {
  if (instance) Send(catalogue::kSettingsControlsReset, {});
}

}  // namespace flycar
