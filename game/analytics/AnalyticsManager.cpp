/*
 * Turns the game's reports into analytics SDK calls and holds them back until the SDK is ready.
 * Apart from the app-open event, reports are wrapped as actions for Defer, which runs or queues
 * them; SdkReady later works off the queue and starts the play-day count. Event actions end in
 * RunEvent, which gathers parameters in listOfParams until a record is marked to fire. That list
 * is shared, so the order of calls decides which parameters travel together.
 */
#include "game/analytics/AnalyticsManager.h"

#include <random>
#include <stdexcept>

#include "engine/Culture.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "engine/World.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/EventParamsFloat.h"
#include "game/analytics/EventParamsInt.h"
#include "game/analytics/EventParamsString.h"
#include "game/deployment/Deployment.h"
#include "game/state/SettingsKeys.h"
#include "plugins/analytics/Analytics.h"
#include "plugins/analytics/AnalyticsApp.h"

namespace flycar {
namespace {

// The shared pointer gives the action an identity that copies of the handle keep, which is what
// lets a queued action be named again for removal.
AnalyticsManager::Action MakeAction(std::function<void()> fn) {
  return std::make_shared<const std::function<void()>>(std::move(fn));
}

// The record's kind, for error texts.
std::string_view KindOf(const EventParams& record) {
  if (dynamic_cast<const EventParamsInt*>(&record)) return "an integer";
  if (dynamic_cast<const EventParamsFloat*>(&record)) return "a decimal";
  if (dynamic_cast<const EventParamsString*>(&record)) return "a text";
  return "no";
}

// The record as the kind a value form needs, or an error raised before anything changes.
template <class Kind>
Kind& Expect(EventParams& record, std::string_view given) {
  if (auto* kind = dynamic_cast<Kind*>(&record)) return *kind;
  const std::string message = fmt::format("LogFireBaseEvent: the record of \"{}\" holds {} value, given {}",
                                          record.EventName, KindOf(record), given);
  Log::Error("{}", message);
  throw std::invalid_argument(message);
}

}  // namespace

void AnalyticsManager::Awake() {
  if (!BecomeSingleInstance(*this, instance)) return;
  const Deployment& deployment = Deployment::Current();
  AnalyticsOptions options = AnalyticsApp::Options();
  options.collectorUrl = deployment.analyticsCollector;
  options.caFile = deployment.caFile;
  options.collectorToken = deployment.analyticsToken;
  options.installId = InstallId();
  // Passes the function, not its present answer: each call reads the setting afresh.
  options.uploadAllowed = &ShareStatistics;
  AnalyticsApp::Configure(std::move(options));
}

std::string AnalyticsManager::InstallId() {
  std::string id = Settings::GetString(kInstallIdKey);
  if (!id.empty()) return id;
  std::random_device device;
  // Four values of eight hex digits make the 32. The zero padding keeps the length fixed: 0x1a2b
  // becomes "00001a2b".
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", device());
  Settings::SetString(kInstallIdKey, id);
  return id;
}

bool AnalyticsManager::ShareStatistics() { return Settings::GetInt(kShareStatisticsKey) == 1; }

void AnalyticsManager::Defer(const Action& action) {
  // Once the flag is set, a report made from inside another action also runs on the spot, within
  // the outer one.
  if (IsFirebaseInitied.load())
    (*action)();
  else
    OnFirebaseInitedAction += action;
}

void AnalyticsManager::FireFireBaseInitedAction() {
  Log::Info("AnalyticsManager: FireFireBaseInitedAction");
  const DeferredActionQueue::List queued = OnFirebaseInitedAction.Snapshot();
  if (queued->empty()) return;
  for (const Action& action : *queued) (*action)();  // a throw leaves the queue as it is
  const DeferredActionQueue::List toRemove = OnFirebaseInitedAction.Snapshot();
  for (const Action& action : *toRemove) {
    try {
      OnFirebaseInitedAction -= action;
    } catch (...) {
      // A failed removal leaves that action queued; the others are still removed.
    }
  }
}

void AnalyticsManager::RunEvent(EventParams& eventParams, bool fireImmediate) {
  // A send that failed inside the SDK leaves its event name behind: the parameters still
  // pending go out under that name, and this record's event takes its place.
  if (!currentEvent.empty() && currentEvent != eventParams.EventName) {
    Analytics::LogEvent(currentEvent, listOfParams);
    listOfParams.clear();
    currentEvent = eventParams.EventName;
    return;
  }
  if (auto* i = dynamic_cast<EventParamsInt*>(&eventParams))
    listOfParams.emplace_back(i->ParameterName, std::int64_t{i->Value});
  else if (auto* s = dynamic_cast<EventParamsString*>(&eventParams))
    listOfParams.emplace_back(s->ParameterName, s->Value);
  else if (auto* f = dynamic_cast<EventParamsFloat*>(&eventParams))
    listOfParams.emplace_back(f->ParameterName, static_cast<double>(f->Value));
  else
    Log::Info("Unknown event type");
  // Without a send the parameter stays pending. At a start on a new play day, SendSessionCount
  // leaves "count" = 1 here, and "install_day" then goes out with both "count" and "day_count".
  if (!fireImmediate) return;
  // Named before the call and cleared after it, so an exception from the SDK leaves both the name
  // and the parameters for the next run to find.
  currentEvent = eventParams.EventName;
  Analytics::LogEvent(currentEvent, listOfParams);
  currentEvent.clear();
  listOfParams.clear();
  run = Run{};
}

void AnalyticsManager::LogFireBaseEvent(EventParams& eventParams, bool fireImmediate) {
  // Two reports of one record queued before the SDK is ready therefore both send the value written
  // last.
  EventParams* record = &eventParams;  // the record itself: its value is read when this runs
  Defer(MakeAction([record, fireImmediate] { RunEvent(*record, fireImmediate); }));
}

void AnalyticsManager::LogFireBaseEvent(EventParams& eventParams, std::int32_t value, bool fireImmediate) {
  Expect<EventParamsInt>(eventParams, "an integer").Value = value;
  LogFireBaseEvent(eventParams, fireImmediate);
}

void AnalyticsManager::LogFireBaseEvent(EventParams& eventParams, std::optional<std::string> value,
                                        bool fireImmediate) {
  Expect<EventParamsString>(eventParams, "a text").Value = std::move(value);
  LogFireBaseEvent(eventParams, fireImmediate);
}

// Needed for string literals: without this form a literal would convert to bool and select the
// overload without a value. A null pointer becomes an absent value.
void AnalyticsManager::LogFireBaseEvent(EventParams& eventParams, const char* value, bool fireImmediate) {
  LogFireBaseEvent(eventParams, value ? std::optional<std::string>(value) : std::nullopt, fireImmediate);
}

void AnalyticsManager::LogFireBaseEvent(EventParams& eventParams, float value, bool fireImmediate) {
  Expect<EventParamsFloat>(eventParams, "a decimal").Value = value;
  LogFireBaseEvent(eventParams, fireImmediate);
}

void AnalyticsManager::SendSessionCount() {
  // One action object serves all calls; queued twice, it counts twice, because the counter moves
  // when the action runs, not when it is queued.
  static const Action action = MakeAction([] {
    ++SessionCount;
    AnalyticEventParamNames::SessionCount().Value = SessionCount;
    LogFireBaseEvent(AnalyticEventParamNames::SessionCount(), false);
  });
  Defer(action);
}

void AnalyticsManager::SendAppOpen() { Analytics::LogEvent(Analytics::kEventAppOpen); }

void AnalyticsManager::SendInstallDays() {
  static const Action action = MakeAction([] {
    ++InstallDays;
    AnalyticEventParamNames::InstallDays().Value = InstallDays;
    LogFireBaseEvent(AnalyticEventParamNames::InstallDays(), true);
  });
  Defer(action);
}

void AnalyticsManager::SendGameplayCount() {
  static const Action action = MakeAction([] {
    ++GameplayCount;
    AnalyticEventParamNames::GameplayCount().Value = GameplayCount;
    LogFireBaseEvent(AnalyticEventParamNames::GameplayCount(), true);
  });
  Defer(action);
}

void AnalyticsManager::OnInternetStatusChanged(NetworkReachability networkReachability) {
  Defer(MakeAction([networkReachability] {
    EventParamsString& internet = AnalyticEventParamNames::Internet();
    // Written inside the action from the captured status, so an "off" and an "on" queued one after
    // the other each go out as themselves.
    internet.Value = networkReachability == NetworkReachability::NotReachable ? "off" : "on";
    LogFireBaseEvent(internet, true);
  }));
}

void AnalyticsManager::SetUserProperty(std::string_view name, std::string_view property) {
  // Copies both texts, since the views may point to strings that are gone when the action runs.
  Defer(MakeAction([name = std::string(name), property = std::string(property)] {
    Analytics::SetUserProperty(name, property);
  }));
}

void AnalyticsManager::SetUserProperty(std::string_view name, std::int32_t property) {
  SetUserProperty(name, Culture::FormatNumber(std::int64_t{property}));
}

void AnalyticsManager::SdkReady() {
  static bool done = false;
  // An early call leaves done unset, so a later one can still succeed. After that done is set
  // before the work, so an exception from a queued action is not followed by a second attempt.
  if (done || !instance || !IsFirebaseInitied) return;
  done = true;
  FireFireBaseInitedAction();
  instance->DoAfterFirebaseInit();
}

void AnalyticsManager::DoAfterFirebaseInit() {
  Log::Info("AnalyticsManager: DoAfterFirebaseInit");
  SendSessionCount();
  SendAppOpen();
  // Reads the counter at this moment; it includes this session because the action above has
  // already run, the SDK being ready.
  SetUserProperty("session_count", SessionCount);

  const std::string stored = Settings::GetString(keys::LastPlayed);
  const std::optional<DateTime> lastPlayed = Culture::ParseShortDate(stored);
  const DateTime now = Culture::LocalNow();
  if (!lastPlayed) {
    // First run, or a text this culture cannot read (say, the culture changed): a new play
    // day with no gap to report, rather than a gap counted from the year 1.
    if (!stored.empty())
      Log::Warning("AnalyticsManager: \"LastPlayed\" holds \"{}\", not a date of culture {}; counted as a new play day",
                   stored, Culture::Current());
    SendInstallDays();
  } else {
    const std::int64_t days = now.WholeDaysSince(*lastPlayed);
    // Also taken when the clock was set back and the gap is negative. The stored date stays as it
    // is on this path.
    if (days < 1) {
      SendGameplayCount();
      return;
    }
    SendInstallDays();
    if (days == 1) {
      ++ConsecutiveDaysPlayed;
      SetUserProperty("consec_days_played", ConsecutiveDaysPlayed);
    } else {
      // Limits the 64-bit gap before narrowing, so a very old date gives INT32_MAX instead of a
      // wrapped number; a gap of 5 stays 5.
      DaysSinceLastPlay = static_cast<std::int32_t>(std::min<std::int64_t>(days, INT32_MAX));
      SetUserProperty("days_since_lastplay", DaysSinceLastPlay);
    }
  }
  // Reached on a new play day or when no date could be read, so the next start measures from
  // today.
  Settings::SetString(keys::LastPlayed, Culture::FormatShortDate(now));
}

void AnalyticsManager::ResetForTests() {
  SessionCount = InstallDays = GameplayCount = ConsecutiveDaysPlayed = DaysSinceLastPlay = 0;
  IsFirebaseInitied = false;
  OnFirebaseInitedAction.Clear();
  currentEvent.clear();
  listOfParams.clear();
}

}  // namespace flycar
