#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "game/analytics/DeferredActionQueue.h"
#include "game/analytics/EventParams.h"
#include "game/designdata/GameURL.h"
#include "plugins/analytics/AnalyticsParameter.h"

namespace flycar {

class EventParamsString;
class KeyBindings;
enum class Action;

// The game's single gateway to the analytics SDK: catalogue events, user properties and the
// play-day counters. Until the SDK is ready (IsFirebaseInitied) every reporting call is queued
// as an action; FireFireBaseInitedAction runs the queue. Lives once, across scene loads.
class AnalyticsManager : public Component {
 public:
  FLYCAR_COMPONENT(AnalyticsManager)

  // A deferred action; the same object queued twice is the same action twice.
  using Action = DeferredAction;

  // Singleton rule: the first becomes instance and survives scene loads; a later copy
  // destroys its own node. The first also hands the deployment's collector to the SDK.
  void Awake() override;

  Ref<GameURL> gameURL;  // the cross-promotion catalogue asset, set in the scene

  // Settings key of the player's consent to share statistics: 1 yes, anything else no (the
  // default). Without it the events stay in the local file.
  static constexpr std::string_view kShareStatisticsKey = "ShareStatistics";
  // Settings key of the pseudonymous install id on every event line (made at the first start,
  // gone with the rest of the data when it is reset).
  static constexpr std::string_view kInstallIdKey = "AnalyticsInstallId";

  // The install id, made (32 random hex digits) and stored when there is none yet.
  static std::string InstallId();
  // Whether the player agreed to share statistics.
  static bool ShareStatistics();

  static inline Ref<AnalyticsManager> instance;              // the live instance
  static inline std::int32_t SessionCount = 0;               // SendSessionCount actions run
  static inline std::atomic<bool> IsFirebaseInitied{false};  // the analytics SDK is ready
  static inline std::int32_t InstallDays = 0;                // new play days counted
  static inline std::int32_t GameplayCount = 0;              // same-day plays counted
  static inline std::int32_t ConsecutiveDaysPlayed = 0;      // times the last play day was yesterday
  static inline std::int32_t DaysSinceLastPlay = 0;          // the last gap of two or more days
  static inline DeferredActionQueue OnFirebaseInitedAction;  // deferred actions, in queue order

  // Runs the queued actions in order, then removes those queued at that moment. An action
  // that throws ends the run: the exception reaches the caller and nothing is removed.
  static void FireFireBaseInitedAction();
  // Session counter, app-open event and play-day counting through "LastPlayed".
  void DoAfterFirebaseInit();
  // On the main thread once the SDK is ready: runs what was queued before, then the instance's
  // DoAfterFirebaseInit. Once per run; nothing without an instance.
  static void SdkReady();
  // Deferred: counts a session and adds "count" to the pending parameters.
  static void SendSessionCount();
  // At once: the SDK's app-open event.
  static void SendAppOpen();
  // Deferred: counts a new play day and sends "install_day".
  static void SendInstallDays();
  // Deferred: counts a same-day play and sends "gameplay".
  static void SendGameplayCount();
  // Deferred: sends "internet" with "off" when not reachable, else "on".
  static void OnInternetStatusChanged(NetworkReachability networkReachability);
  // Deferred: sets a user property to a text (captured as it is now).
  static void SetUserProperty(std::string_view name, std::string_view property);
  // The integer in decimal text of the current culture, then the text form.
  static void SetUserProperty(std::string_view name, std::int32_t property);
  // Deferred: adds the record's parameter (its value read when the action runs); sends the
  // pending parameters under the record's event name if fireImmediate. The action keeps the
  // record itself, so a record must outlive it (the catalogue's records live for the run).
  static void LogFireBaseEvent(EventParams& eventParams, bool fireImmediate = false);
  // Write the value into the record at once, then the form above. A record of another kind
  // raises std::invalid_argument; nothing is written or queued then.
  static void LogFireBaseEvent(EventParams& eventParams, std::int32_t value, bool fireImmediate = false);
  static void LogFireBaseEvent(EventParams& eventParams, std::optional<std::string> value,
                               bool fireImmediate = false);
  static void LogFireBaseEvent(EventParams& eventParams, const char* value, bool fireImmediate = false);
  static void LogFireBaseEvent(EventParams& eventParams, float value, bool fireImmediate = false);

  // --- What the game reports where it happens (AnalyticsReports.cpp). The catalogue's own
  // events and the game's events of the catalogue's second half; each waits for the SDK like
  // every other report, and the scene-bound ones send nothing where no manager lives.
  // A catalogue text record sent at once with the value (button taps, panels, settings).
  static void Report(EventParamsString& record, std::string_view value);
  // The main menu appeared.
  static void MenuShown();
  // One level run: its start, each checkpoint with the coins it paid, its end ("time_up",
  // "fuel_over", "crash") with the seconds or the share of the tank left, a continue after a
  // rewarded video, and the car destroyed with its crash count. The run's car, mode,
  // checkpoints and coins are kept here from its start.
  static void LevelStarted(std::int32_t car, std::int32_t mode);
  static void CheckpointReached(std::int32_t coins);
  static void LevelEnded(std::string_view kind, double left);
  static void LevelContinued(std::string_view which);
  static void CarDestroyed(std::int32_t crashes);
  // A car bought, or tried with too few coins, in the "menu" or through the level's "offer".
  static void CarPurchase(std::int32_t car, std::int32_t price, std::string_view where, bool success);
  // An ad of a format ("banner", "interstitial", "rewarded") asked for, and whether one was
  // ready (then it is filled too); then one of its later steps (catalogue::kAdShow, ...).
  static void AdRequested(std::string_view format, bool filled);
  static void AdEvent(std::string_view event, std::string_view format);
  // The design-data sync's end: succeeded, or failed with why.
  static void DesignDataSynced(bool ok, std::string_view detail);
  // The graphics quality preset in use.
  static void QualityPreset(std::string_view preset);
  // A change on the settings screen: a setting stored (its key and the value as text), one
  // cell of an action's binding set (key slot 0 or 1, or the gamepad slot), or every binding
  // back to its default. A key goes out by its place on the keyboard, never by what the
  // player's layout prints on it.
  static void SettingChanged(std::string_view key, std::string_view value);
  static void BindingChanged(const KeyBindings& bindings, flycar::Action action, int slot);
  static void BindingsReset();

  // Back to the start-of-run class state: counters, flag, queue, pending parameters (tests).
  static void ResetForTests();

 private:
  static inline std::string currentEvent;                      // event being sent, else ""
  static inline std::vector<AnalyticsParameter> listOfParams;  // parameters waiting to be sent

  // The level run being reported.
  struct Run {
    std::int32_t car;
    std::int32_t mode;
    std::int32_t checkpoints;  // scored in this run
    std::int32_t coins;        // paid by them
  };
  static inline Run run{};

  // Sends one of the game's own events once the SDK is ready.
  static void Send(std::string_view event, std::vector<AnalyticsParameter> parameters);
  // The run's car and mode, then more parameters.
  static std::vector<AnalyticsParameter> RunParameters(std::vector<AnalyticsParameter> more);

  // Runs the action now when the SDK is ready, else queues it.
  static void Defer(const Action& action);
  // Algorithm of an event action: append the record's parameter, send if asked. After a send
  // that failed inside the SDK, first sends what is pending under the failed event's name.
  static void RunEvent(EventParams& eventParams, bool fireImmediate);
};

}  // namespace flycar
