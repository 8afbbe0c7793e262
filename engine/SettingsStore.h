#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace flycar {

// The persistent key-value store of 32-bit integers and strings, on one SQLite file
// ("settings.sqlite3"). Every write is its own committed transaction and is in the main file
// (not only in the write-ahead log) before the call returns. At open the file is checked; a
// damaged file (unreadable, or without the store's table while the last good copy holds values)
// is moved aside under a name of its own and the last good copy (taken at each clean open) is
// used instead, so nothing earned before the last clean start is lost. The last good copy is
// never replaced by a store that holds fewer keys than it. It is written on a worker thread with
// a connection of its own, so an open does not wait for its syncs, and only when the store holds
// other values than the copy; Close (and so the destructor, Open and Reset) waits for it.
class SettingsStore {
 public:
  using Value = std::variant<std::int32_t, std::string>;
  // One key and the value a multi-key write gives it.
  struct Change {
    std::string key;
    Value value;
  };

  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Opens (or creates) the store in a folder. Never fails: on an unusable file the store keeps
  // working in memory and says so in the log. Returns false in that case.
  bool Open(const std::filesystem::path& folder);
  void Close();
  bool isOpen() const;
  std::filesystem::path file() const;

  // Reads: 0 or "" when the key is absent or holds the other type.
  std::int32_t GetInt(std::string_view key) const;
  std::string GetString(std::string_view key) const;
  std::optional<Value> Get(std::string_view key) const;
  // Writes: each one is committed before it returns. False when the value could not be saved
  // (it is still kept for this run; LastError says why).
  bool SetInt(std::string_view key, std::int32_t value);
  bool SetString(std::string_view key, std::string_view value);
  // Writes several keys all or nothing, in one transaction that is committed before it returns
  // (a key named twice takes its last value). False when it could not be saved: then no key
  // changed, neither in the file nor in what this run reads, and LastError says why. With the
  // store not open nothing can be saved, so this always fails then.
  bool Write(const std::vector<Change>& changes);
  // Why the last open or write failed ("" after a success).
  const std::string& LastError() const { return lastError_; }
  // Every key, sorted.
  const std::map<std::string, Value, std::less<>>& All() const { return values_; }
  // Deletes every key (support command only; the game never does this).
  void Reset();

  static constexpr const char* kFileName = "settings.sqlite3";
  static constexpr const char* kBackupName = "settings.sqlite3.bak";

 private:
  struct Db;
  bool Write(std::string_view key, const Value& value);
  // Runs the upsert of one key inside the caller's transaction; false with lastError_ set.
  bool Upsert(std::string_view key, const Value& value);
  // Copies committed writes into the main file; `what` names them in the log if that fails.
  void Checkpoint(std::string_view what);
  bool OpenFile(const std::filesystem::path& path);
  // Takes an open, checked connection as the store's own; false (and closed) if it cannot write.
  bool Adopt(std::unique_ptr<Db> db);
  // Waits for the last good copy being written, if it is.
  void JoinLastGoodCopy();
  std::unique_ptr<Db> db_;
  std::filesystem::path folder_;
  std::map<std::string, Value, std::less<>> values_;  // mirror of the file
  std::string lastError_;                             // why the last open or write failed
  std::thread lastGoodCopy_;                          // writes the last good copy after an open
};

}  // namespace flycar
