#pragma once
#include <cstdint>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace flycar {

// What the readiness check found about the event store.
enum class DependencyStatus : int {
  Available = 0,             // the event file can be written
  DataDirectoryUnusable = 1, // the data directory is missing and cannot be made, or is no folder
  EventFileNotWritable = 2,  // the folder exists but the event file cannot be opened for appending
};

// The text naming a status, for log lines.
std::string_view DescribeDependencyStatus(DependencyStatus status);

// The JSON-lines file analytics.jsonl in a folder: one line per event or user property change,
// written as it happens so makers can read a run while it goes on, and so that the collector
// upload can treat the file as its queue. Each line is written whole or not at all: a write cut
// short (disk full) is taken back, and an unfinished last line left by an earlier run is dropped
// before anything is appended after it. Safe to call from any thread.
class EventStore {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";

  // The store of the running program.
  static EventStore& Shared();

  EventStore() = default;
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Whether the folder can hold the event file (made if missing).
  DependencyStatus Check(const std::filesystem::path& folder);
  // Appends one line (given without its newline) to the file in the folder and flushes it.
  // False when it cannot be written. A run of failures (a full disk loses every line until space
  // comes back) is logged once, as an error at its first failure, and once more, as an info line
  // with the count of lines lost, when a line is written again.
  bool Append(const std::filesystem::path& folder, std::string_view line);
  // Drops the first `delivered` bytes (whole lines the collector has accepted) from the file in
  // the folder, keeping what came after them. `storeOffset` is called with 0 just before the
  // file is replaced, so a crash in between sends lines twice rather than losing any. False when
  // nothing was changed.
  bool TrimDelivered(const std::filesystem::path& folder, std::uint64_t delivered,
                     const std::function<bool(std::uint64_t)>& storeOffset);
  // Lines appended by this program since it started, in any folder.
  std::uint64_t linesWritten() const;
  // Closes the open file (the next append opens it again).
  void Close();

 private:
  bool OpenLocked(const std::filesystem::path& folder);
  // Counts a lost line; logs `message` only when it starts a run of failures at `file`.
  void FailedLocked(const std::filesystem::path& file, const std::string& message);

  mutable std::mutex mutex_;             // guards every field
  int fd_ = -1;                          // the open event file (appending), if any
  std::filesystem::path openFolder_;     // the folder of fd_
  std::filesystem::path failingFile_;    // the event file of the run of failures; empty while writes work
  std::uint64_t linesLost_ = 0;          // lines lost in the run of failures
  std::uint64_t linesWritten_ = 0;       // lines appended so far
};

}  // namespace flycar
