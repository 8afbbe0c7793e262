#pragma once
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "plugins/analytics/AnalyticsParameter.h"

namespace flycar {

// Events and user properties of the analytics SDK. Each call appends one JSON line to
// analytics.jsonl in the data directory, flushed at once:
//   {"time":"2026-12-23T07:00:00.000Z","install":"3f0c...","seq":7,"event":"gameplay","params":[{"name":"count","type":"int","value":1}]}
//   {"time":"2026-12-23T07:00:00.000Z","install":"3f0c...","seq":8,"user_property":"session_count","value":"1"}
// "install" is the install id the game configured and "seq" the install's line number
// (EventSequence); both are left out while no install id is configured.
// Parameter types are "int", "double", "text" and "absent" (value null). Texts that are not
// valid UTF-8 are kept with the bad bytes replaced. Safe to call from any thread.
class Analytics {
 public:
  // Name of the SDK's predefined app-open event.
  static constexpr std::string_view kEventAppOpen = "app_open";

  // Logs an event with its parameters in the given order.
  static void LogEvent(std::string_view name, std::span<const AnalyticsParameter> parameters);
  static void LogEvent(std::string_view name, std::initializer_list<AnalyticsParameter> parameters);
  // Logs an event without parameters.
  static void LogEvent(std::string_view name);
  // Sets a user property; an absent value clears it.
  static void SetUserProperty(std::string_view name, std::optional<std::string_view> value);
};

}  // namespace flycar
