#include "tools/collector/ClickHouseSink.h"

#include <chrono>
#include <cstdlib>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB (its flags name the TLS build of cpp-httplib)"
#endif
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace flycar::tools {
namespace {

// Batches that arrive within this long of each other share one insert.
constexpr auto kGather = std::chrono::milliseconds(4);

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

ClickHouseSink::ClickHouseSink(std::string url, std::string database)
    : url_(std::move(url)), database_(std::move(database)) {}

std::unique_ptr<ClickHouseSink> ClickHouseSink::Open(const std::string& url, const std::string& database,
                                                     std::string& error) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    error = "the ClickHouse address must start with http:// or https://";
    return nullptr;
  }
  if (!ValidName(database)) {
    error = "the ClickHouse database name may hold letters, digits and '_' only";
    return nullptr;
  }
  std::unique_ptr<ClickHouseSink> sink(new ClickHouseSink(url, database));
  const std::string& db = sink->database_;
  std::string body;
  const std::string statements[] = {
      "CREATE DATABASE IF NOT EXISTS " + db,
      // One row per line; copies of a line (same install and number, so the same name and day)
      // are folded by merges. The rows are sorted by name and day first, so a chart that reads a
      // few event names over a range of days reads only their stretches of the table. The
      // parameters the dashboard reads are kept as columns of their own, taken from the JSON as
      // rows arrive.
      "CREATE TABLE IF NOT EXISTS " + db + ".events (install String, seq Int64, time String, day Date, "
      "name String, property UInt8, params String, received DateTime DEFAULT now(), "
      "car Int64 MATERIALIZED visitParamExtractInt(params, 'car'), "
      "mode Int64 MATERIALIZED visitParamExtractInt(params, 'mode'), "
      "checkpoint Int64 MATERIALIZED visitParamExtractInt(params, 'checkpoint'), "
      "coins Int64 MATERIALIZED visitParamExtractInt(params, 'coins'), "
      "price Int64 MATERIALIZED visitParamExtractInt(params, 'price'), "
      "success Int64 MATERIALIZED visitParamExtractInt(params, 'success'), "
      "kind String MATERIALIZED visitParamExtractString(params, 'kind'), "
      "format String MATERIALIZED visitParamExtractString(params, 'format'), "
      "result String MATERIALIZED visitParamExtractString(params, 'result')) "
      "ENGINE = ReplacingMergeTree(received) PARTITION BY toYYYYMM(day) ORDER BY (name, day, install, seq)",
      // The days each install played, one row per install and day (far fewer than the lines):
      // the daily players and the retention read it instead of every line. Filled from the lines already there when it is
      // made (a store from before it), then by every insert.
      "CREATE MATERIALIZED VIEW IF NOT EXISTS " + db + ".install_days ENGINE = ReplacingMergeTree() "
      "PARTITION BY toYYYYMM(day) ORDER BY (day, install) POPULATE AS SELECT DISTINCT day, install FROM " + db +
      ".events",
      "CREATE TABLE IF NOT EXISTS " + db + ".rejected (received DateTime DEFAULT now(), sender String, "
      "reason String, line String) ENGINE = MergeTree() PARTITION BY toYYYYMM(received) ORDER BY received",
  };
  for (const std::string& sql : statements)
    if (!sink->Query(sql, body, error)) return nullptr;
  sink->flusher_ = std::thread([raw = sink.get()] { raw->Flushes(); });
  return sink;
}

ClickHouseSink::~ClickHouseSink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (flusher_.joinable()) flusher_.join();
}

bool ClickHouseSink::Query(const std::string& sql, std::string& body, std::string& error, const std::string& data) {
  httplib::Client client(url_);
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(60));
  const std::string path = "/?output_format_json_quote_64bit_integers=0";
  // A statement with rows sends the statement in the address and the rows as the body.
  auto res = data.empty() ? client.Post(path, sql, "text/plain")
                          : client.Post(path + "&query=" + httplib::detail::encode_query_param(sql), data,
                                        "application/octet-stream");
  if (!res) {
    error = "ClickHouse at " + url_ + " did not answer (" + httplib::to_string(res.error()) + ")";
    return false;
  }
  if (res->status != 200) {
    error = "ClickHouse answered " + std::to_string(res->status) + ": " + res->body.substr(0, 500);
    return false;
  }
  body = std::move(res->body);
  return true;
}

StoreOutcome ClickHouseSink::Store(std::span<const CheckedEvent> events, std::span<const RejectedLine> rejected) {
  std::string rows, rejectedRows;
  for (const CheckedEvent& e : events)
    rows += nlohmann::json{{"install", e.install}, {"seq", e.seq},   {"time", e.time},    {"day", e.day},
                           {"name", e.name},       {"property", e.property ? 1 : 0}, {"params", e.params}}
                .dump() + "\n";
  for (const RejectedLine& r : rejected)
    rejectedRows += nlohmann::json{{"sender", r.sender}, {"reason", r.reason}, {"line", r.line}}
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  StoreOutcome outcome;
  std::unique_lock lock(mutex_);
  events_ += rows;
  rejected_ += rejectedRows;
  const std::uint64_t mine = filling_;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return done_ >= mine || stopping_; });
  if (done_ < mine) {
    outcome.error = "the collector is stopping";
  } else if (failed_.erase(mine)) {
    outcome.error = lastError_;
  } else {
    outcome.ok = true;
    outcome.stored = events.size();
  }
  return outcome;
}

void ClickHouseSink::Flushes() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !events_.empty() || !rejected_.empty(); });
    if (stopping_ && events_.empty() && rejected_.empty()) break;
    lock.unlock();
    std::this_thread::sleep_for(kGather);
    lock.lock();
    const std::uint64_t flush = filling_++;
    std::string events = std::move(events_), rejected = std::move(rejected_);
    events_.clear();
    rejected_.clear();
    lock.unlock();
    std::string body, error;
    bool ok = events.empty() ||
              Query("INSERT INTO " + database_ + ".events (install, seq, time, day, name, property, params) "
                    "FORMAT JSONEachRow", body, error, events);
    ok = ok && (rejected.empty() ||
                Query("INSERT INTO " + database_ + ".rejected (sender, reason, line) FORMAT JSONEachRow", body,
                      error, rejected));
    lock.lock();
    if (!ok) {
      failed_.insert(flush);
      lastError_ = error;
      if (failed_.size() > 10000) failed_.erase(failed_.begin());
    }
    done_ = flush;
    flushed_.notify_all();
  }
  flushed_.notify_all();
}

std::int64_t ClickHouseSink::Count(const std::string& sql, std::string& error) {
  std::string body;
  if (!Query(sql, body, error)) return -1;
  return std::atoll(body.c_str());
}

std::int64_t ClickHouseSink::CountEvents(std::string& error) {
  return Count("SELECT uniqExact(install, seq) FROM " + database_ + ".events", error);
}

std::int64_t ClickHouseSink::CountRejected(std::string& error) {
  return Count("SELECT count() FROM " + database_ + ".rejected", error);
}

}  // namespace flycar::tools
