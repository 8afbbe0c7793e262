#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tools/collector/EventSink.h"

namespace flycar::tools {

// The store at scale: a ClickHouse server written through its HTTP interface. Batches that
// arrive together are gathered into one insert (a flush every few milliseconds), and each
// request is answered only once the insert holding its lines has succeeded, so an answered batch
// is stored for good. The events table is a ReplacingMergeTree keyed by install id and sequence
// number: a line sent twice is stored twice until a merge folds the copies, and every count
// counts distinct (install id, number), so it sees each line once either way.
class ClickHouseSink : public EventSink {
 public:
  // `url` is the server's HTTP address ("http://127.0.0.1:8123"); the database and its tables
  // are made when missing.
  static std::unique_ptr<ClickHouseSink> Open(const std::string& url, const std::string& database,
                                              std::string& error);
  ~ClickHouseSink() override;

  // Every event counts as stored: copies are folded by the table, not found at insert time.
  StoreOutcome Store(std::span<const CheckedEvent> events, std::span<const RejectedLine> rejected) override;
  std::int64_t CountEvents(std::string& error) override;
  std::int64_t CountRejected(std::string& error) override;

  // Runs one statement; `body` is the server's answer. Safe from any thread.
  bool Query(const std::string& sql, std::string& body, std::string& error, const std::string& data = {});
  const std::string& database() const { return database_; }

 private:
  ClickHouseSink(std::string url, std::string database);
  void Flushes();
  std::int64_t Count(const std::string& sql, std::string& error);

  std::string url_;
  std::string database_;
  std::mutex mutex_;                  // guards the fields below
  std::condition_variable wake_;      // rows are waiting, or stop
  std::condition_variable flushed_;   // a flush ended
  std::string events_;                // JSON rows of the flush being filled
  std::string rejected_;
  std::uint64_t filling_ = 1;         // number of the flush being filled
  std::uint64_t done_ = 0;            // last flush that ended
  std::set<std::uint64_t> failed_;    // flushes that failed (kept until their requests saw it)
  std::string lastError_;
  bool stopping_ = false;
  std::thread flusher_;
};

}  // namespace flycar::tools
