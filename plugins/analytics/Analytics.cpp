/*
 * Turns each event or user property into one JSON line and appends it to the event store. Both
 * public paths build the line the same way: Head() starts it, the caller adds its own fields, and
 * Write() stores it and now and then asks AnalyticsApp for an upload. Keys keep their insertion
 * order because the lines are ordered_json.
 */
#include "plugins/analytics/Analytics.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "plugins/analytics/AnalyticsApp.h"
#include "plugins/analytics/EventSequence.h"
#include "plugins/analytics/EventStore.h"

namespace flycar {
namespace {

// Lines between two collector uploads while the game runs.
constexpr std::uint64_t kUploadEveryLines = 50;

// The wall-clock time in UTC, ISO 8601 with milliseconds.
std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // The remainder keeps only the part below one second: 1700000000123 ms gives 123, printed after
  // the dot.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
}

// The last branch takes whatever is not an integer, double or string, so a type newly added to the
// variant would be logged as "absent" until it gets its own branch.
nlohmann::ordered_json ToJson(const AnalyticsParameter& p) {
  nlohmann::ordered_json j;
  j["name"] = p.name;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          j["type"] = "int";
          j["value"] = v;
        } else if constexpr (std::is_same_v<T, double>) {
          j["type"] = "double";
          j["value"] = v;  // not-a-number and infinities are written as null
        } else if constexpr (std::is_same_v<T, std::string>) {
          j["type"] = "text";
          j["value"] = v;
        } else {
          j["type"] = "absent";
          j["value"] = nullptr;
        }
      },
      p.value);
  return j;
}

// The start of every line: the time, then the install id and the line's number when the game
// gave an install id.
nlohmann::ordered_json Head() {
  nlohmann::ordered_json line;
  line["time"] = TimeStamp();
  const std::string install = AnalyticsApp::Options().installId;
  if (install.empty()) return line;
  line["install"] = install;
  // A sequence number of 0 counts as none, and the line then goes out without "seq".
  if (const std::int64_t seq = EventSequence::Shared().Next(AnalyticsApp::DataDir(), install)) line["seq"] = seq;
  return line;
}

// Indent -1 keeps the record on one line, and line breaks inside texts are escaped. The replace
// handler matters because the default one throws on invalid UTF-8.
void Write(const nlohmann::ordered_json& line) {
  EventStore& store = EventStore::Shared();
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Append is tested first, so a failed write never starts an upload, even while the count rests
  // on a multiple such as 50 or 100.
  if (store.Append(AnalyticsApp::DataDir(), text) && store.linesWritten() % kUploadEveryLines == 0)
    AnalyticsApp::UploadPending();
}

}  // namespace

void Analytics::LogEvent(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  nlohmann::ordered_json line = Head();
  line["event"] = std::string(name);
  // Made an array up front so that an event without parameters has [] here, not null.
  line["params"] = nlohmann::ordered_json::array();
  for (const AnalyticsParameter& p : parameters) line["params"].push_back(ToJson(p));
  Write(line);
}

void Analytics::LogEvent(std::string_view name, std::initializer_list<AnalyticsParameter> parameters) {
  LogEvent(name, std::span<const AnalyticsParameter>(parameters.begin(), parameters.size()));
}

void Analytics::LogEvent(std::string_view name) { LogEvent(name, std::span<const AnalyticsParameter>{}); }

void Analytics::SetUserProperty(std::string_view name, std::optional<std::string_view> value) {
  nlohmann::ordered_json line = Head();
  line["user_property"] = std::string(name);
  // Clearing is written as an explicit null, so the line still carries a "value" key.
  if (value)
    line["value"] = std::string(*value);
  else
    line["value"] = nullptr;
  Write(line);
}

}  // namespace flycar
