#include "plugins/analytics/EventStore.h"

#include <system_error>

#include <sys/stat.h>

#include "engine/Log.h"

namespace flycar {
namespace {

// Whether the open file is still the one at the path (a maker may delete or replace it while the
// game runs; writing on into the old file would lose every later event).
bool StillAtPath(std::FILE* file, const std::filesystem::path& path) {
  struct stat open {}, named {};
  return fstat(fileno(file), &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
         open.st_dev == named.st_dev;
}

}  // namespace

std::string_view DescribeDependencyStatus(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "available";
    case DependencyStatus::DataDirectoryUnusable: return "the data directory cannot be used";
    case DependencyStatus::EventFileNotWritable: return "the event file cannot be written";
  }
  return "unknown status";
}

EventStore& EventStore::Shared() {
  static EventStore store;
  return store;
}

EventStore::~EventStore() { Close(); }

DependencyStatus EventStore::Check(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return DependencyStatus::DataDirectoryUnusable;
  std::lock_guard lock(mutex_);
  if (file_ && openFolder_ == folder) return DependencyStatus::Available;
  if (std::FILE* probe = std::fopen((folder / kFileName).c_str(), "ab")) {
    std::fclose(probe);
    return DependencyStatus::Available;
  }
  return DependencyStatus::EventFileNotWritable;
}

bool EventStore::OpenLocked(const std::filesystem::path& folder) {
  if (file_ && openFolder_ == folder && StillAtPath(file_, folder / kFileName)) return true;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  openFolder_.clear();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  file_ = std::fopen((folder / kFileName).c_str(), "ab");
  if (!file_) {
    if (failedFolder_ != folder)
      Log::Error("analytics: cannot open {} for writing; events are not kept",
                 (folder / kFileName).string());
    failedFolder_ = folder;
    return false;
  }
  openFolder_ = folder;
  failedFolder_.clear();
  return true;
}

bool EventStore::Append(const std::filesystem::path& folder, std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!OpenLocked(folder)) return false;
  const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                  std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
  if (!ok) {
    Log::Error("analytics: writing {} failed; the event is lost", (folder / kFileName).string());
    std::fclose(file_);
    file_ = nullptr;
    openFolder_.clear();
    return false;
  }
  ++linesWritten_;
  return true;
}

std::uint64_t EventStore::linesWritten() const {
  std::lock_guard lock(mutex_);
  return linesWritten_;
}

void EventStore::Close() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  openFolder_.clear();
}

}  // namespace flycar
