#pragma once
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/collector/EventSink.h"

struct sqlite3;
struct sqlite3_stmt;

namespace flycar::tools {

// The embedded store: one SQLite file in write-ahead-log mode. The events table's key is the
// install id and sequence number, so a line sent twice is stored once. A batch is one
// transaction, committed before the collector answers, so a collector killed mid-batch has
// either all of it (the game's retry only finds duplicates) or none (the retry stores it).
// The log is copied back into the database by a thread of its own, so no batch waits for
// that disk flush.
class SqliteSink : public EventSink {
 public:
  // Opens (and if needed creates) the database; `error` says why when it cannot.
  static std::unique_ptr<SqliteSink> Open(const std::filesystem::path& file, std::string& error);
  ~SqliteSink() override;

  StoreOutcome Store(std::span<const CheckedEvent> events, std::span<const RejectedLine> rejected) override;
  std::int64_t CountEvents(std::string& error) override;
  std::int64_t CountRejected(std::string& error) override;

  // The connection, for the dashboard's read queries (used under lock()).
  sqlite3* db() const { return db_; }
  std::mutex& lock() { return mutex_; }

 private:
  SqliteSink() = default;
  bool Exec(const char* sql, std::string& error);
  void Checkpoints(std::filesystem::path file);
  std::int64_t Count(const char* sql, std::string& error);

  std::mutex mutex_;                     // one batch or query at a time
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertEvent_ = nullptr;
  sqlite3_stmt* insertRejected_ = nullptr;
  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  bool stopping_ = false;          // guarded by stopMutex_
  std::thread checkpointer_;       // copies the log back every half second
};

}  // namespace flycar::tools
