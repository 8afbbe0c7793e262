#include "engine/SettingsStore.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>

#include <sqlite3.h>
#include <unistd.h>

#include "engine/Log.h"

namespace flycar {

namespace fs = std::filesystem;

struct SettingsStore::Db {
  sqlite3* handle = nullptr;
  sqlite3_stmt* upsert = nullptr;
  ~Db() {
    if (upsert) sqlite3_finalize(upsert);
    if (handle) sqlite3_close(handle);
  }
};

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"  // 0 integer, 1 string
    " int_value INTEGER,"
    " text_value TEXT) WITHOUT ROWID";

std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    if (error) *error = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// Reads every row of the store's table into `values`; false with `error` set when that fails.
// `warn` says in the log which rows are read as absent (once, at the store's own open).
bool ReadValues(sqlite3* db, std::map<std::string, SettingsStore::Value, std::less<>>& values, std::string& error,
                bool warn) {
  values.clear();
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "SELECT key, type, int_value, text_value FROM settings", -1, &st, nullptr) ==
            SQLITE_OK;
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (!key) continue;
    if (sqlite3_column_int(st, 1) == 0) {
      const sqlite3_int64 v = sqlite3_column_int64(st, 2);
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        if (warn) Log::Warning("settings: key '{}' holds {} which is not a 32-bit integer; read as absent", key, v);
        continue;
      }
      values[key] = static_cast<std::int32_t>(v);
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
      values[key] = std::string(text ? text : "");
    }
  }
  if (!ok || rc != SQLITE_DONE) {
    ok = false;
    error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return ok;
}

// Opens a file and checks that it is a sound settings database; fills the values on success.
// `damaged` tells a broken file apart from one that is only busy or not reachable.
// `hadTable` tells whether the file held the store's table before this open created it.
sqlite3* OpenChecked(const fs::path& path, std::map<std::string, SettingsStore::Value, std::less<>>& values,
                     std::string& error, bool* damaged = nullptr, bool* hadTable = nullptr) {
  if (damaged) *damaged = false;
  if (hadTable) *hadTable = false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  bool ok = Exec(db, "PRAGMA journal_mode=WAL", &error) && Exec(db, "PRAGMA synchronous=FULL", &error);
  if (ok) {
    ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
         sqlite3_step(st) == SQLITE_ROW;
    if (ok) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      ok = text && std::string_view(text) == "ok";
      if (!ok) error = text ? text : "integrity check failed";
    } else {
      error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    st = nullptr;
  }
  if (ok && hadTable) {
    ok = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", -1,
                            &st, nullptr) == SQLITE_OK;
    if (ok) {
      const int rc = sqlite3_step(st);
      *hadTable = rc == SQLITE_ROW;
      ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    if (!ok) error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    st = nullptr;
  }
  // A file the system lets us write but SQLite opened read-only has a header no writer of
  // this version may change: every later write would fail, so it counts as damage.
  bool formatReadOnly = false;
  if (ok && sqlite3_db_readonly(db, "main") == 1 && ::access(path.c_str(), W_OK) == 0) {
    ok = false;
    formatReadOnly = true;
    error = "the file's format cannot be written";
  }
  ok = ok && Exec(db, kSchema, &error) && ReadValues(db, values, error, true);
  if (!ok && error.empty()) error = sqlite3_errmsg(db);
  if (!ok) {
    const int code = sqlite3_errcode(db) & 0xff;
    if (damaged)
      *damaged = formatReadOnly || !(code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_CANTOPEN ||
                   code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_IOERR ||
                   code == SQLITE_FULL);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Copies a database through SQLite's backup interface (consistent even in WAL mode).
bool Backup(sqlite3* from, const fs::path& to) {
  const fs::path tmp = to.string() + ".tmp";
  std::error_code ec;
  fs::remove(tmp, ec);
  sqlite3* dst = nullptr;
  if (sqlite3_open(tmp.c_str(), &dst) != SQLITE_OK) {
    sqlite3_close(dst);
    return false;
  }
  sqlite3_backup* b = sqlite3_backup_init(dst, "main", from, "main");
  bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
  if (b) sqlite3_backup_finish(b);
  ok = ok && sqlite3_errcode(dst) == SQLITE_OK;
  // The copy is only ever read: a plain journal, so reading it leaves no -wal or -shm beside it.
  ok = ok && Exec(dst, "PRAGMA journal_mode=DELETE", nullptr);
  sqlite3_close(dst);
  if (ok) fs::rename(tmp, to, ec);
  if (!ok || ec) fs::remove(tmp, ec);
  return ok && !ec;
}

// Moves the file and its companions aside under a name no earlier copy has; returns that name.
std::string MoveAside(const fs::path& file) {
  std::error_code ec;
  const std::string stamp = Timestamp();
  std::string name;
  for (int n = 1;; ++n) {
    // Appended piece by piece: "-" + std::to_string(n) makes GCC 12 at -O3 warn falsely (-Wrestrict).
    name = file.filename().string() + ".damaged-" + stamp;
    if (n > 1) {
      name += '-';
      name += std::to_string(n);
    }
    bool taken = false;
    for (const char* suffix : {"", "-wal", "-shm"}) taken = taken || fs::exists(file.parent_path() / (name + suffix), ec);
    if (!taken) break;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path p = file.string() + suffix;
    if (fs::exists(p, ec)) fs::rename(p, file.parent_path() / (name + suffix), ec);
  }
  return name;
}

// The keys a sound database file holds; nullopt when it cannot be read.
std::optional<std::size_t> KeysIn(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<std::size_t> keys;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM settings", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      keys = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return keys;
}

// Brings the last good copy up to the store's values, from a connection of its own (a worker
// runs this while the game starts; the store's own connection may write meanwhile, and the
// copy is then a consistent state at least as new as the open). A copy that holds more keys
// than the store is kept (the store has lost some: the game deletes none), and a copy holding
// the very values of the store is not written again.
void RefreshLastGoodCopy(const fs::path& file, const fs::path& backup) {
  std::map<std::string, SettingsStore::Value, std::less<>> now, kept;
  std::string error;
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) sqlite3_busy_timeout(db, 2000);
  ok = ok && ReadValues(db, now, error, false);
  if (ok) {
    sqlite3* copy = nullptr;
    std::error_code ec;
    bool readable = fs::exists(backup, ec) &&
                    sqlite3_open_v2(backup.c_str(), &copy, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    std::string copyError;
    readable = readable && ReadValues(copy, kept, copyError, false);
    sqlite3_close(copy);
    if (!readable) kept.clear();  // no copy, or one that cannot be read: written anew
    if (kept.size() > now.size()) {
      Log::Warning("settings: the last good copy holds {} keys and the store {}; the copy is kept", kept.size(),
                   now.size());
    } else if (!readable || kept != now) {
      ok = Backup(db, backup);
    }
  }
  sqlite3_close(db);
  if (!ok) Log::Warning("settings: cannot write the last good copy {}", backup.string());
}

}  // namespace

SettingsStore::SettingsStore() = default;
SettingsStore::~SettingsStore() { Close(); }

bool SettingsStore::isOpen() const { return db_ != nullptr; }
fs::path SettingsStore::file() const { return folder_ / kFileName; }

void SettingsStore::JoinLastGoodCopy() {
  if (lastGoodCopy_.joinable()) lastGoodCopy_.join();
}

void SettingsStore::Close() {
  JoinLastGoodCopy();
  db_.reset();
}

bool SettingsStore::OpenFile(const fs::path& path) {
  std::string error;
  sqlite3* handle = OpenChecked(path, values_, error);
  if (!handle) return false;
  auto db = std::make_unique<Db>();
  db->handle = handle;
  return Adopt(std::move(db));
}

bool SettingsStore::Adopt(std::unique_ptr<Db> db) {
  db_ = std::move(db);
  sqlite3* handle = db_->handle;
  if (sqlite3_prepare_v2(handle,
                         "INSERT INTO settings(key, type, int_value, text_value) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(key) DO UPDATE SET type = ?2, int_value = ?3, text_value = ?4",
                         -1, &db_->upsert, nullptr) != SQLITE_OK) {
    Log::Error("settings: cannot prepare writes: {}", sqlite3_errmsg(handle));
    db_.reset();
    return false;
  }
  return true;
}

bool SettingsStore::Open(const fs::path& folder) {
  Close();
  values_.clear();
  lastError_.clear();
  folder_ = folder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path path = folder / kFileName;
  const fs::path backup = folder / kBackupName;

  const bool existed = fs::exists(path, ec);
  std::string error;
  bool damaged = false, hadTable = false;
  // The checked connection is the store's own unless the file turns out damaged.
  auto checked = std::make_unique<Db>();
  checked->handle = OpenChecked(path, values_, error, &damaged, &hadTable);
  if (checked->handle) {
    // A store file without the store's table (a zero-byte file opens as an empty database) has
    // lost what it held when the last good copy says there was something.
    if (existed && !hadTable && KeysIn(backup).value_or(0) > 0) {
      damaged = true;
      error = "the file holds no settings table";
      checked.reset();
    }
  } else if (existed && !damaged) {
    lastError_ = "cannot open " + path.string() + ": " + error;
    Log::Error("settings: cannot open {} ({}); values are kept in memory for this run only", path.string(), error);
    return false;
  } else if (!existed) {
    damaged = true;  // could not even be created: try the last good copy, then fail below
    Log::Error("settings: cannot create {}: {}", path.string(), error);
  }
  if (damaged) {
    checked.reset();
    if (existed) {
      const std::string aside = MoveAside(path);
      Log::Error("settings: {} is damaged ({}); moved aside as {}", path.string(), error, aside);
    }
    values_.clear();
    if (fs::exists(backup, ec)) {
      std::map<std::string, Value, std::less<>> saved;
      std::string backupError;
      if (sqlite3* b = OpenChecked(backup, saved, backupError)) {
        sqlite3_close(b);
        fs::copy_file(backup, path, fs::copy_options::overwrite_existing, ec);
        if (!ec) Log::Error("settings: restored the last good copy ({} keys)", saved.size());
      } else {
        Log::Error("settings: the last good copy is damaged too ({}); starting empty", backupError);
      }
    } else {
      Log::Error("settings: no last good copy; starting empty");
    }
  }
  if (!(checked ? Adopt(std::move(checked)) : OpenFile(path))) {
    lastError_ = "cannot use " + path.string();
    Log::Error("settings: cannot use {}; values are kept in memory for this run only", path.string());
    return false;
  }
  // The last good copy is brought up to date off the caller's thread: its syncs take longer
  // than the rest of the open.
  lastGoodCopy_ = std::thread(RefreshLastGoodCopy, path, backup);
  return true;
}

std::optional<SettingsStore::Value> SettingsStore::Get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::int32_t SettingsStore::GetInt(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const auto* v = std::get_if<std::int32_t>(&it->second);
  return v ? *v : 0;
}

std::string SettingsStore::GetString(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  const auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string();
}

bool SettingsStore::SetInt(std::string_view key, std::int32_t value) { return Write(key, value); }

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
  return Write(key, std::string(value));
}

bool SettingsStore::Upsert(std::string_view key, const Value& value) {
  sqlite3_stmt* st = db_->upsert;
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    sqlite3_bind_int(st, 2, 0);
    sqlite3_bind_int64(st, 3, *i);
    sqlite3_bind_null(st, 4);
  } else {
    const auto& s = std::get<std::string>(value);
    sqlite3_bind_int(st, 2, 1);
    sqlite3_bind_null(st, 3);
    sqlite3_bind_text(st, 4, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc == SQLITE_DONE) return true;
  lastError_ = sqlite3_errmsg(db_->handle);
  return false;
}

void SettingsStore::Checkpoint(std::string_view what) {
  // Copy the commit into the main file and empty the log before saying it is saved: SQLite skips
  // log frames whose checksum no longer matches, so a damaged log would drop acknowledged writes.
  int logFrames = 0, copied = 0;
  const int checkpoint =
      sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
  if (checkpoint != SQLITE_OK) {
    // Committed, but still only in the log (another reader holds it, or the disk is full):
    // saved all the same, and the next open copies it over.
    Log::Warning("settings: {} saved in the write-ahead log only: {}", what, sqlite3_errmsg(db_->handle));
  }
}

bool SettingsStore::Write(std::string_view key, const Value& value) {
  auto it = values_.find(key);
  if (it == values_.end())
    values_.emplace(std::string(key), value);
  else
    it->second = value;
  if (!db_) {
    lastError_ = "the settings store is not open";
    return false;
  }
  if (!Upsert(key, value)) {
    Log::Error("settings: cannot save '{}': {}; the value is kept for this run only", key, lastError_);
    return false;
  }
  // Appended piece by piece: "'" + std::string makes GCC 12 at -O3 warn falsely (-Wrestrict).
  std::string what = "'";
  what += key;
  what += "' is";
  Checkpoint(what);
  lastError_.clear();
  return true;
}

bool SettingsStore::Write(const std::vector<Change>& changes) {
  std::string keys;
  for (const Change& c : changes) {
    keys += keys.empty() ? "'" : ", '";
    keys += c.key;
    keys += '\'';
  }
  if (!db_) {
    lastError_ = "the settings store is not open";
    Log::Error("settings: cannot save {}: {}; nothing changed", keys, lastError_);
    return false;
  }
  if (changes.empty()) {
    lastError_.clear();
    return true;
  }
  // BEGIN IMMEDIATE takes the write lock up front, so no step past it fails for want of the lock
  // with part of the keys written.
  bool ok = Exec(db_->handle, "BEGIN IMMEDIATE", &lastError_);
  for (std::size_t i = 0; ok && i < changes.size(); ++i) ok = Upsert(changes[i].key, changes[i].value);
  ok = ok && Exec(db_->handle, "COMMIT", &lastError_);
  if (!ok) {
    // A failed COMMIT may leave the transaction open (or SQLite may have rolled it back already).
    if (!sqlite3_get_autocommit(db_->handle)) Exec(db_->handle, "ROLLBACK", nullptr);
    Log::Error("settings: cannot save {}: {}; none of them changed", keys, lastError_);
    return false;
  }
  for (const Change& c : changes) {
    auto it = values_.find(c.key);
    if (it == values_.end())
      values_.emplace(c.key, c.value);
    else
      it->second = c.value;
  }
  keys += " are";
  Checkpoint(keys);
  lastError_.clear();
  return true;
}

void SettingsStore::Reset() {
  JoinLastGoodCopy();
  values_.clear();
  if (!db_) return;
  std::string error;
  if (!Exec(db_->handle, "DELETE FROM settings", &error)) {
    Log::Error("settings: cannot reset: {}", error);
    return;
  }
  // Emptied on purpose: the last good copy follows, so a later open does not take it for a loss.
  if (!Backup(db_->handle, folder_ / kBackupName))
    Log::Warning("settings: cannot write the last good copy {}", (folder_ / kBackupName).string());
}

}  // namespace flycar
