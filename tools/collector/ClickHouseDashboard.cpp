#include "tools/collector/ClickHouseDashboard.h"

#include <string_view>

#include <nlohmann/json.hpp>

namespace flycar::tools {
namespace {

struct ChartQuery {
  std::string_view key;
  std::string_view sql;  // :db, :from, :to and :mode are replaced by their values
};

// A line is counted once by its fingerprint, a 64-bit hash of its install id and number, so a
// copy that a merge has not yet folded adds nothing; a sum multiplies each value by the lines
// that carry it. Players are distinct installs, by a 64-bit hash of the id. The daily players
// and the retention read the install days (one row per install and day played); every other
// chart names the events it reads, the leading column of the table's order, so it reads only
// their rows. Each query reads plain tables and aggregates whose states merge, so the same text
// runs over distributed tables of these names.
#define FLYCAR_RANGE "day BETWEEN toDate(':from') AND toDate(':to')"
#define FLYCAR_MODE "(:mode = 0 OR mode = :mode)"
#define FLYCAR_LINES "uniqExact(cityHash64(install, seq)) AS lines"
#define FLYCAR_PLAYERS(condition) "uniqExactIf(cityHash64(install), " condition ")"

constexpr ChartQuery kQueries[ClickHouseDashboard::kCharts] = {
    {"daily",
     "SELECT day, sum(players) AS players, sum(sessions) AS sessions FROM ("
     "SELECT day, uniqExact(cityHash64(install)) AS players, toUInt64(0) AS sessions FROM :db.install_days "
     "WHERE " FLYCAR_RANGE " GROUP BY day UNION ALL "
     "SELECT day, toUInt64(0) AS players, uniqExact(cityHash64(install, seq)) AS sessions FROM :db.events "
     "WHERE name = 'app_open' AND " FLYCAR_RANGE " GROUP BY day) GROUP BY day ORDER BY day"},
    // One row of the five steps, turned into one row per step below.
    {"funnel",
     "SELECT " FLYCAR_PLAYERS("name = 'app_open'") " AS startup, " FLYCAR_PLAYERS("name = 'menu_shown'") " AS menu, "
     FLYCAR_PLAYERS("name = 'level_start' AND " FLYCAR_MODE) " AS level, "
     FLYCAR_PLAYERS("name = 'level_checkpoint' AND checkpoint = 1 AND " FLYCAR_MODE) " AS checkpoint, "
     FLYCAR_PLAYERS("name = 'level_continue' AND " FLYCAR_MODE) " AS continues "
     "FROM :db.events WHERE " FLYCAR_RANGE
     " AND name IN ('app_open', 'menu_shown', 'level_start', 'level_checkpoint', 'level_continue')"},
    {"retention",
     "SELECT toString(first) AS install_day, count() AS installs, countIf(has(days, first + 1)) AS day1, "
     "countIf(has(days, first + 7)) AS day7 FROM (SELECT install, min(day) AS first, groupUniqArray(day) AS days "
     "FROM :db.install_days GROUP BY install) WHERE first BETWEEN toDate(':from') AND toDate(':to') "
     "GROUP BY first ORDER BY first"},
    {"ads",
     "SELECT format, sumIf(lines, name = 'ad_request') AS requests, sumIf(lines, name = 'ad_fill') AS fills, "
     "sumIf(lines, name = 'ad_show') AS shows, sumIf(lines, name = 'ad_close') AS closes, "
     "sumIf(lines, name = 'ad_reward') AS rewards FROM (SELECT format, name, " FLYCAR_LINES " FROM :db.events "
     "WHERE name IN ('ad_request', 'ad_fill', 'ad_show', 'ad_close', 'ad_reward') AND " FLYCAR_RANGE
     " GROUP BY format, name) GROUP BY format ORDER BY format"},
    {"economy",
     "SELECT day, sumIf(lines, name = 'car_purchase' AND success = 1) AS purchases, "
     "sumIf(price * lines, name = 'car_purchase' AND success = 1) AS coins_spent, "
     "sumIf(coins * lines, name = 'level_end' AND " FLYCAR_MODE ") AS coins_earned "
     "FROM (SELECT day, name, success, price, coins, mode, " FLYCAR_LINES " FROM :db.events "
     "WHERE name IN ('car_purchase', 'level_end') AND " FLYCAR_RANGE " GROUP BY day, name, success, price, coins, mode) "
     "GROUP BY day ORDER BY day"},
    {"levels",
     "SELECT car, mode, sumIf(lines, name = 'car_destroyed') AS destroyed, "
     "sumIf(lines, name = 'level_end' AND kind = 'time_up') AS time_up, "
     "sumIf(lines, name = 'level_end' AND kind = 'fuel_over') AS fuel_over, "
     "sumIf(lines, name = 'level_end' AND kind = 'crash') AS crash FROM (SELECT car, mode, name, kind, " FLYCAR_LINES
     " FROM :db.events WHERE name IN ('level_end', 'car_destroyed') AND " FLYCAR_RANGE " AND " FLYCAR_MODE
     " GROUP BY car, mode, name, kind) GROUP BY car, mode ORDER BY car, mode"},
    {"sync",
     "SELECT day, sumIf(lines, result != 'ok') AS failures, sum(lines) AS syncs FROM (SELECT day, result, "
     FLYCAR_LINES " FROM :db.events WHERE name = 'design_data_sync' AND " FLYCAR_RANGE " GROUP BY day, result) "
     "GROUP BY day ORDER BY day"},
};

#undef FLYCAR_LINES
#undef FLYCAR_PLAYERS
#undef FLYCAR_RANGE
#undef FLYCAR_MODE

std::string Replace(std::string text, std::string_view token, const std::string& value) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

}  // namespace

bool ClickHouseDashboard::Chart(std::size_t index, const DashboardFilter& filter, std::string& key, std::string& rows,
                                std::string& error) {
  if ((!filter.from.empty() && !IsDay(filter.from)) || (!filter.to.empty() && !IsDay(filter.to))) {
    error = "bad day: the range takes days as 2026-12-01";
    return false;
  }
  if (filter.mode < 0 || index >= kCharts) {
    error = "bad mode";
    return false;
  }
  const ChartQuery& chart = kQueries[index];
  // ClickHouse's Date runs from 1970 to 2105.
  std::string sql = Replace(std::string(chart.sql), ":db", sink_.database());
  sql = Replace(sql, ":from", filter.from.empty() ? "1970-01-02" : filter.from);
  sql = Replace(sql, ":to", filter.to.empty() ? "2105-12-31" : filter.to);
  sql = Replace(sql, ":mode", std::to_string(filter.mode));
  std::string body;
  if (!sink_.Query(sql + " FORMAT JSON", body, error)) return false;
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object() || !answer.contains("data")) {
    error = std::string(chart.key) + ": ClickHouse's answer is not the JSON expected";
    return false;
  }
  nlohmann::json data = answer["data"];
  if (chart.key == "funnel") {
    const nlohmann::json one = data.empty() ? nlohmann::json::object() : data[0];
    data = nlohmann::json::array();
    for (const auto& [step, column] : {std::pair{"start-up", "startup"}, {"menu", "menu"}, {"level", "level"},
                                       {"first checkpoint", "checkpoint"}, {"continue", "continues"}})
      data.push_back({{"step", step}, {"players", one.value(column, 0)}});
  }
  key = chart.key;
  rows = data.dump();
  return true;
}

bool ClickHouseDashboard::Figures(const DashboardFilter& filter, std::string& document, std::string& error) {
  nlohmann::json figures = nlohmann::json::object();
  for (std::size_t i = 0; i < kCharts; ++i) {
    std::string key, rows;
    if (!Chart(i, filter, key, rows, error)) return false;
    figures[key] = nlohmann::json::parse(rows);
  }
  document = figures.dump();
  return true;
}

}  // namespace flycar::tools
