/*
 * Writes batches of checked events and rejected lines to SQLite through two prepared inserts that
 * live as long as the connection. Open builds everything in order: connection, tables, statements,
 * and last a thread that moves the log into the database over a second connection. Store and Count
 * hold mutex_ for their whole run because they share db_, its statements, its change count and its
 * error text. The destructor ends that thread before it releases the statements and the
 * connection.
 */
#include "tools/collector/SqliteSink.h"

#include <chrono>
#include <cstdio>

#include <sqlite3.h>

namespace flycar::tools {
namespace {

// IF NOT EXISTS lets each start run this again without touching stored rows, but it also means
// that a column changed here does not change a table that already exists.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS events(
  install TEXT NOT NULL,
  seq INTEGER NOT NULL,
  time TEXT NOT NULL,
  day TEXT NOT NULL,
  name TEXT NOT NULL,
  property INTEGER NOT NULL,
  params TEXT NOT NULL,
  PRIMARY KEY(install, seq)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS events_by_name_day ON events(name, day);
CREATE TABLE IF NOT EXISTS rejected(
  id INTEGER PRIMARY KEY,
  received INTEGER NOT NULL,
  sender TEXT NOT NULL,
  reason TEXT NOT NULL,
  line TEXT NOT NULL);
)";

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay alive and
// unchanged until the statement has been stepped. Store meets this by binding strings of its input
// spans and stepping at once. Indexes count from 1.
void Bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

// On each failure the early return destroys the half-built sink. The destructor copes with that:
// SQLite ignores null statements, and a thread not yet started is not joinable.
std::unique_ptr<SqliteSink> SqliteSink::Open(const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<SqliteSink> sink(new SqliteSink);
  if (sqlite3_open_v2(file.c_str(), &sink->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open still yields a handle that carries the message, unless SQLite could not
    // allocate one.
    error = "cannot open " + file.string() + ": " + (sink->db_ ? sqlite3_errmsg(sink->db_) : "out of memory");
    return nullptr;
  }
  sqlite3_busy_timeout(sink->db_, 5000);
  // WAL with NORMAL sync: a committed batch survives the collector being killed; only a power
  // cut can take back the last transactions, and the game's retries send those again.
  if (!sink->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536; "
                  "PRAGMA mmap_size=268435456; PRAGMA wal_autocheckpoint=0;", error) ||
      !sink->Exec(kSchema, error))
    return nullptr;
  const char* insertEvent =
      "INSERT OR IGNORE INTO events(install, seq, time, day, name, property, params) VALUES(?,?,?,?,?,?,?)";
  const char* insertRejected = "INSERT INTO rejected(received, sender, reason, line) VALUES(?,?,?,?)";
  // Has to come after the schema, since SQLite looks up tables and columns while preparing.
  if (sqlite3_prepare_v3(sink->db_, insertEvent, -1, SQLITE_PREPARE_PERSISTENT, &sink->insertEvent_, nullptr) !=
          SQLITE_OK ||
      sqlite3_prepare_v3(sink->db_, insertRejected, -1, SQLITE_PREPARE_PERSISTENT, &sink->insertRejected_,
                         nullptr) != SQLITE_OK) {
    error = std::string("cannot prepare the inserts: ") + sqlite3_errmsg(sink->db_);
    return nullptr;
  }
  // Started last, so no failure path above has a running thread. The raw pointer stays valid
  // because the destructor joins before the members go away.
  sink->checkpointer_ = std::thread([raw = sink.get(), file] { raw->Checkpoints(file); });
  return sink;
}

void SqliteSink::Checkpoints(std::filesystem::path file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "collector: cannot open %s for checkpoints; the log grows\n", file.c_str());
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 1000);
  // The connection learns that the file is in log mode from its first read.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  std::unique_lock lock(stopMutex_);
  // A timeout makes wait_for return false and runs one more copy; stopping_ makes it true and ends
  // the loop. The mutex is free during the copy, and the flag is tested before each wait, so a
  // stop announced meanwhile is not missed.
  while (!stopWake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; })) {
    lock.unlock();
    // Passive mode copies what it can without waiting for readers or writers; the rest is left for
    // a later round. Automatic checkpoints are off on the main connection, so the log depends on
    // this call.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
  sqlite3_close(db);
}

SqliteSink::~SqliteSink() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopWake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  // Statements go before the connection, because sqlite3_close refuses to close while one is still
  // open.
  sqlite3_finalize(insertEvent_);
  sqlite3_finalize(insertRejected_);
  sqlite3_close(db_);
}

bool SqliteSink::Exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

StoreOutcome SqliteSink::Store(std::span<const CheckedEvent> events, std::span<const RejectedLine> rejected) {
  StoreOutcome outcome;
  std::lock_guard guard(mutex_);
  // Takes the write lock at the start, so waiting for another writer happens here, under the busy
  // timeout, and not halfway through the batch.
  if (!Exec("BEGIN IMMEDIATE", outcome.error)) return outcome;
  bool ok = true;
  for (const CheckedEvent& e : events) {
    sqlite3_reset(insertEvent_);
    Bind(insertEvent_, 1, e.install);
    sqlite3_bind_int64(insertEvent_, 2, e.seq);
    Bind(insertEvent_, 3, e.time);
    Bind(insertEvent_, 4, e.day);
    Bind(insertEvent_, 5, e.name);
    sqlite3_bind_int(insertEvent_, 6, e.property ? 1 : 0);
    Bind(insertEvent_, 7, e.params);
    if (sqlite3_step(insertEvent_) != SQLITE_DONE) {
      ok = false;
      break;
    }
    // A key already present is ignored without an error and changes no row. Three events of which
    // one is known give stored 2 and duplicates 1.
    if (sqlite3_changes(db_) > 0)
      ++outcome.stored;
    else
      ++outcome.duplicates;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  for (std::size_t i = 0; ok && i < rejected.size(); ++i) {
    sqlite3_reset(insertRejected_);
    sqlite3_bind_int64(insertRejected_, 1, now);
    Bind(insertRejected_, 2, rejected[i].sender);
    Bind(insertRejected_, 3, rejected[i].reason);
    Bind(insertRejected_, 4, rejected[i].line);
    ok = sqlite3_step(insertRejected_) == SQLITE_DONE;
  }
  sqlite3_reset(insertEvent_);
  sqlite3_reset(insertRejected_);
  if (!ok) {
    outcome.error = sqlite3_errmsg(db_);
    // A separate string keeps a failing rollback from overwriting the error that caused it.
    std::string ignored;
    Exec("ROLLBACK", ignored);
    outcome.stored = outcome.duplicates = 0;
    return outcome;
  }
  // A failed commit can leave the transaction open, and the next BEGIN would then fail, hence the
  // rollback.
  if (!Exec("COMMIT", outcome.error)) {
    std::string ignored;
    Exec("ROLLBACK", ignored);
    outcome.stored = outcome.duplicates = 0;
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

// Returns the first column of the first row, or -1 with `error` set. Zero is therefore a real
// count and not a failure.
std::int64_t SqliteSink::Count(const char* sql, std::string& error) {
  std::lock_guard guard(mutex_);
  sqlite3_stmt* s = nullptr;
  std::int64_t count = -1;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    count = sqlite3_column_int64(s, 0);
  else
    error = sqlite3_errmsg(db_);
  sqlite3_finalize(s);
  return count;
}

std::int64_t SqliteSink::CountEvents(std::string& error) { return Count("SELECT count(*) FROM events", error); }

std::int64_t SqliteSink::CountRejected(std::string& error) { return Count("SELECT count(*) FROM rejected", error); }

}  // namespace flycar::tools
