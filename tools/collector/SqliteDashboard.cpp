/*
 * Answers the dashboard's filter by running a fixed table of SQL queries on the event sink's
 * SQLite connection. After the filter is checked, its days and mode are bound to the queries one
 * after another, and the rows become JSON objects named after the result columns. The result is
 * one document with an array per chart, or an error and no document if a query fails. The sink's
 * lock is held throughout, since the connection is shared with it.
 */
#include "tools/collector/SqliteDashboard.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace flycar::tools {
namespace {

// The level figures follow the mode filter; everything else covers every mode.
#define FLYCAR_MODE "(:mode = 0 OR json_extract(params, '$.mode') = :mode)"
// Days are compared as text, which gives date order because year, month and day have fixed widths
// in that order.
#define FLYCAR_RANGE "day BETWEEN :from AND :to"

// One chart's query: the key of its figures in the dashboard document and its SQL. Every
// query reads the bound parameters :from and :to (days, included); the level charts :mode.
struct ChartQuery {
  // Also put in front of a query's error message.
  std::string_view key;
  std::string_view sql;
};

// A comparison is 0 or 1 in SQLite, so sum(name = 'app_open') counts matching rows, while
// count(DISTINCT install) counts an install once however many rows it has. Retention finds first
// days over the whole table and applies the range afterwards; otherwise an old install would look
// new on the first day of the range. For a first day of 2026-12-01 it looks for events on
// 2026-12-02 and 2026-12-08, even if those lie outside the range.
constexpr ChartQuery kCharts[] = {
    {"daily",
     "SELECT day, count(DISTINCT install) AS players, sum(name = 'app_open') AS sessions FROM events "
     "WHERE " FLYCAR_RANGE " GROUP BY day ORDER BY day"},
    {"funnel",
     "SELECT 'start-up' AS step, count(DISTINCT install) AS players FROM events WHERE name = 'app_open' AND "
     FLYCAR_RANGE
     " UNION ALL SELECT 'menu', count(DISTINCT install) FROM events WHERE name = 'menu_shown' AND " FLYCAR_RANGE
     " UNION ALL SELECT 'level', count(DISTINCT install) FROM events WHERE name = 'level_start' AND " FLYCAR_RANGE
     " AND " FLYCAR_MODE
     " UNION ALL SELECT 'first checkpoint', count(DISTINCT install) FROM events WHERE name = 'level_checkpoint'"
     " AND json_extract(params, '$.checkpoint') = 1 AND " FLYCAR_RANGE " AND " FLYCAR_MODE
     " UNION ALL SELECT 'continue', count(DISTINCT install) FROM events WHERE name = 'level_continue' AND "
     FLYCAR_RANGE " AND " FLYCAR_MODE},
    {"retention",
     "WITH firsts AS (SELECT install, min(day) AS first FROM events GROUP BY install) "
     "SELECT first AS install_day, count(*) AS installs, "
     "sum(EXISTS(SELECT 1 FROM events e WHERE e.install = f.install AND e.day = date(f.first, '+1 day'))) AS day1, "
     "sum(EXISTS(SELECT 1 FROM events e WHERE e.install = f.install AND e.day = date(f.first, '+7 day'))) AS day7 "
     "FROM firsts f WHERE first BETWEEN :from AND :to GROUP BY first ORDER BY first"},
    {"ads",
     "SELECT json_extract(params, '$.format') AS format, sum(name = 'ad_request') AS requests, "
     "sum(name = 'ad_fill') AS fills, sum(name = 'ad_show') AS shows, sum(name = 'ad_close') AS closes, "
     "sum(name = 'ad_reward') AS rewards FROM events WHERE name IN "
     "('ad_request', 'ad_fill', 'ad_show', 'ad_close', 'ad_reward') AND " FLYCAR_RANGE
     " GROUP BY format ORDER BY format"},
    {"economy",
     "SELECT day, sum(CASE WHEN name = 'car_purchase' AND json_extract(params, '$.success') = 1 THEN 1 ELSE 0 END)"
     " AS purchases, sum(CASE WHEN name = 'car_purchase' AND json_extract(params, '$.success') = 1 "
     "THEN json_extract(params, '$.price') ELSE 0 END) AS coins_spent, "
     "sum(CASE WHEN name = 'level_end' AND " FLYCAR_MODE " THEN json_extract(params, '$.coins') ELSE 0 END)"
     " AS coins_earned FROM events WHERE name IN ('car_purchase', 'level_end') AND " FLYCAR_RANGE
     " GROUP BY day ORDER BY day"},
    {"levels",
     "SELECT json_extract(params, '$.car') AS car, json_extract(params, '$.mode') AS mode, "
     "sum(name = 'car_destroyed') AS destroyed, "
     "sum(CASE WHEN name = 'level_end' AND json_extract(params, '$.kind') = 'time_up' THEN 1 ELSE 0 END) AS time_up,"
     " sum(CASE WHEN name = 'level_end' AND json_extract(params, '$.kind') = 'fuel_over' THEN 1 ELSE 0 END)"
     " AS fuel_over, sum(CASE WHEN name = 'level_end' AND json_extract(params, '$.kind') = 'crash' THEN 1 ELSE 0 "
     "END) AS crash FROM events WHERE name IN ('level_end', 'car_destroyed') AND " FLYCAR_RANGE " AND " FLYCAR_MODE
     " GROUP BY car, mode ORDER BY car, mode"},
    {"sync",
     "SELECT day, sum(json_extract(params, '$.result') <> 'ok') AS failures, count(*) AS syncs FROM events "
     "WHERE name = 'design_data_sync' AND " FLYCAR_RANGE " GROUP BY day ORDER BY day"},
};

#undef FLYCAR_MODE
#undef FLYCAR_RANGE

}  // namespace

bool IsDay(const std::string& text) {
  // The length test comes first, so the fixed positions read here and below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

bool SqliteDashboard::Figures(const DashboardFilter& filter, std::string& document, std::string& error) {
  if ((!filter.from.empty() && !IsDay(filter.from)) || (!filter.to.empty() && !IsDay(filter.to))) {
    // The "bad " prefix matters: the HTTP handler turns such messages into a 400 and others into a
    // 500.
    error = "bad day: the range takes days as 2026-12-01";
    return false;
  }
  if (filter.mode < 0) {
    error = "bad mode";
    return false;
  }
  // An open end becomes a text that sorts before or after real days, so the SQL needs no separate
  // form for a missing bound.
  const std::string from = filter.from.empty() ? "0000-00-00" : filter.from;
  const std::string to = filter.to.empty() ? "9999-99-99" : filter.to;
  nlohmann::json figures = nlohmann::json::object();
  // Taken after the filter checks, so a bad filter is answered without waiting. One lock around
  // the whole loop keeps anything else that takes it from changing the store between two charts.
  std::lock_guard guard(sink_.lock());
  sqlite3* db = sink_.db();
  for (const ChartQuery& chart : kCharts) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, chart.sql.data(), static_cast<int>(chart.sql.size()), &s, nullptr) != SQLITE_OK) {
      error = std::string(chart.key) + ": " + sqlite3_errmsg(db);
      return false;
    }
    // A named parameter has one index however often the query repeats it, so the funnel's many
    // uses of :from need a single bind. SQLITE_TRANSIENT makes SQLite copy the text.
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":from"), from.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":to"), to.c_str(), -1, SQLITE_TRANSIENT);
    // The index is 0 for a query without :mode, such as "daily", and the bind is skipped.
    if (const int mode = sqlite3_bind_parameter_index(s, ":mode")) sqlite3_bind_int(s, mode, filter.mode);
    // Stays an empty array when a grouped query finds nothing. The funnel still returns its five
    // steps, with 0 players.
    nlohmann::json rows = nlohmann::json::array();
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
      nlohmann::json row = nlohmann::json::object();
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        const char* name = sqlite3_column_name(s, c);
        // Follows the type of the value in this row, so numbers stay JSON numbers and a missing
        // format in "ads" becomes null.
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER: row[name] = sqlite3_column_int64(s, c); break;
          case SQLITE_FLOAT: row[name] = sqlite3_column_double(s, c); break;
          case SQLITE_NULL: row[name] = nullptr; break;
          default: row[name] = reinterpret_cast<const char*>(sqlite3_column_text(s, c)); break;
        }
      }
      rows.push_back(std::move(row));
    }
    // The message belongs to the connection and later calls can replace it, so it is read before
    // finalize. The statement is then released on success and failure alike, ahead of the early
    // return.
    if (step != SQLITE_DONE) error = std::string(chart.key) + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (step != SQLITE_DONE) return false;
    figures[std::string(chart.key)] = std::move(rows);
  }
  // Written only after the last chart, so a failure leaves the caller's document as it was.
  document = figures.dump();
  return true;
}

}  // namespace flycar::tools
