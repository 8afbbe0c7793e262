#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/collector/LineCheck.h"

namespace flycar::test {

// A known week of two players: A installs on 1 December, plays twice that day and comes back on
// the 2nd; B installs the same day, crashes, continues, watches a rewarded ad, and comes back on
// the 8th.
inline std::vector<tools::CheckedEvent> DashboardFixture() {
  std::vector<tools::CheckedEvent> events;
  std::int64_t seq = 0;
  auto add = [&](const char* install, const char* day, const char* name, nlohmann::json params = nlohmann::json::object()) {
    events.push_back({install, ++seq, std::string(day) + "T10:00:00.000Z", day, name, false, params.dump()});
  };
  const char* d1 = "2026-12-01";
  add("A", d1, "app_open");
  add("A", d1, "app_open");
  add("A", d1, "menu_shown");
  add("A", d1, "level_start", {{"car", 0}, {"mode", 1}});
  add("A", d1, "level_checkpoint", {{"car", 0}, {"mode", 1}, {"checkpoint", 1}});
  add("A", d1, "level_end", {{"car", 0}, {"mode", 1}, {"kind", "time_up"}, {"left", 0.0}, {"coins", 3}});
  add("A", d1, "ad_request", {{"format", "banner"}});
  add("A", d1, "ad_fill", {{"format", "banner"}});
  add("A", d1, "design_data_sync", {{"result", "ok"}});
  add("A", "2026-12-02", "app_open");
  add("A", "2026-12-02", "design_data_sync", {{"result", "failed"}, {"detail", "no answer"}});
  add("A", "2026-12-02", "car_purchase", {{"car", 1}, {"price", 500}, {"where", "menu"}, {"success", 1}});
  add("B", d1, "app_open");
  add("B", d1, "menu_shown");
  add("B", d1, "level_start", {{"car", 1}, {"mode", 2}});
  add("B", d1, "car_destroyed", {{"car", 1}, {"mode", 2}, {"crashes", 5}});
  add("B", d1, "level_end", {{"car", 1}, {"mode", 2}, {"kind", "crash"}, {"left", 3.5}, {"coins", 0}});
  for (const char* name : {"ad_request", "ad_fill", "ad_show", "ad_reward", "ad_close"})
    add("B", d1, name, {{"format", "rewarded"}});
  add("B", d1, "level_continue", {{"car", 1}, {"mode", 2}, {"which", "crash"}});
  add("B", "2026-12-08", "app_open");
  return events;
}

}  // namespace flycar::test
