/*
 * Keeps an append-only file of event lines and cuts off its front once those lines are delivered.
 * Append goes through OpenLocked, which keeps one descriptor open between calls and repairs the
 * end of the file whenever it opens it. A failed write is rolled back and the descriptor closed,
 * so the next Append starts with a fresh open. TrimDelivered swaps in a shorter file under the
 * same mutex, which keeps appends out while it copies. The helpers ending in Locked expect the
 * caller to hold that mutex.
 */
#include "plugins/analytics/EventStore.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Log.h"

namespace flycar {
namespace {

// Whether the open file is still the one at the path (a maker may delete or replace it while the
// game runs; writing on into the old file would lose every later event).
bool StillAtPath(int fd, const std::filesystem::path& path) {
  struct stat open {}, named {};
  // Inode numbers are unique only within one device, so both must match. A missing path fails stat
  // and counts as replaced.
  return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
         open.st_dev == named.st_dev;
}

// Writes all the bytes at the end of the file; false (errno says why) when any is missing.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal that interrupts the call before any byte is taken is no failure; a short write
    // simply goes round again with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // nothing taken: the disk is full
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Cuts an unfinished last line (no newline after it) off the file; returns the bytes dropped.
off_t DropUnfinishedLine(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size == 0) return 0;
  char buffer[4096];
  off_t end = st.st_size;
  while (end > 0) {
    // Searches backwards in blocks, so usually only the tail is read: 10000 bytes are read from
    // 5904, then 1808, then 0.
    const off_t start = end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
    const ssize_t n = ::pread(fd, buffer, static_cast<std::size_t>(end - start), start);
    if (n != end - start) return 0;  // unreadable: leave the file as it is
    for (ssize_t i = n - 1; i >= 0; --i) {
      if (buffer[i] != '\n') continue;
      // With 120 bytes and the last newline at index 99, keep is 100 and 20 bytes go; a newline at
      // index 119 gives 120, and nothing is cut.
      const off_t keep = start + i + 1;
      if (keep == st.st_size) return 0;
      return ::ftruncate(fd, keep) == 0 ? st.st_size - keep : 0;
    }
    end = start;
  }
  // No newline anywhere: the whole file is one unfinished line.
  return ::ftruncate(fd, 0) == 0 ? st.st_size : 0;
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
  if (fd_ >= 0 && openFolder_ == folder) return DependencyStatus::Available;
  // O_CREAT means the check itself leaves an empty event file when there was none.
  const int probe = ::open((folder / kFileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (probe < 0) return DependencyStatus::EventFileNotWritable;
  ::close(probe);
  return DependencyStatus::Available;
}

bool EventStore::OpenLocked(const std::filesystem::path& folder) {
  if (fd_ >= 0 && openFolder_ == folder && StillAtPath(fd_, folder / kFileName)) return true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openFolder_.clear();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto path = folder / kFileName;
  // Reading is needed too, since DropUnfinishedLine looks for the last newline through this
  // descriptor. O_APPEND puts each write at the current end, also after a truncation.
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    FailedLocked(path, fmt::format("analytics: cannot open {} for writing ({}); events are not kept until it opens",
                                   path.string(), std::generic_category().message(errno)));
    return false;
  }
  if (const off_t dropped = DropUnfinishedLine(fd_))
    Log::Warning("analytics: {} ended in an unfinished line; its {} bytes are dropped", path.string(), dropped);
  openFolder_ = folder;
  return true;
}

void EventStore::FailedLocked(const std::filesystem::path& file, const std::string& message) {
  // A failure at another file starts a new run with its own count; three failures in a row at one
  // file log one error and leave linesLost_ at 3.
  if (failingFile_ != file) {
    Log::Error("{}", message);
    failingFile_ = file;
    linesLost_ = 0;
  }
  ++linesLost_;
}

bool EventStore::Append(const std::filesystem::path& folder, std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!OpenLocked(folder)) return false;
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  struct stat before {};
  const bool sized = fstat(fd_, &before) == 0;
  const auto path = folder / kFileName;
  if (!WriteAll(fd_, whole)) {
    // Saved first, because fstat and ftruncate below may overwrite errno.
    const int cause = errno;
    // Take back whatever part of the line reached the file, so the next line starts clean.
    struct stat after {};
    // If 30 bytes of a line reached a file of 500, it now has 530 and is cut back to 500.
    const bool undone = sized && fstat(fd_, &after) == 0 &&
                        (after.st_size == before.st_size || ::ftruncate(fd_, before.st_size) == 0);
    FailedLocked(path, fmt::format("analytics: writing {} failed ({}){}; the event is lost, and so is every later "
                                   "one until writing works again",
                                   path.string(), std::generic_category().message(cause),
                                   undone ? "" : " and its partial line stays until the next open"));
    ::close(fd_);
    // Forces a reopen, where DropUnfinishedLine removes a partial line that could not be taken
    // back here.
    fd_ = -1;
    openFolder_.clear();
    return false;
  }
  ++linesWritten_;
  if (!failingFile_.empty()) {
    Log::Info("analytics: writing {} works again; {} line(s) were lost before", path.string(), linesLost_);
    failingFile_.clear();
    linesLost_ = 0;
  }
  return true;
}

bool EventStore::TrimDelivered(const std::filesystem::path& folder, std::uint64_t delivered,
                               const std::function<bool(std::uint64_t)>& storeOffset) {
  std::lock_guard lock(mutex_);
  const auto path = folder / kFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // An offset past the end does not belong to this file, so nothing is cut; one equal to the size
  // is fine and leaves an empty file.
  if (fstat(fd, &st) != 0 || delivered == 0 || static_cast<std::uint64_t>(st.st_size) < delivered) {
    ::close(fd);
    return false;
  }
  // The lines that came after the delivered ones move to a new file, which replaces the old one.
  const auto temp = folder / (std::string(kFileName) + ".trim");
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buffer[64 * 1024];
  // With 1000 bytes and 700 delivered, bytes 700 to 999 become bytes 0 to 299 of the new file.
  for (off_t at = static_cast<off_t>(delivered); ok && at < st.st_size;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    ok = n > 0 && WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)));
    at += n > 0 ? n : 0;
  }
  ::close(fd);
  // The copy must be on disk before the rename gives it the event file's name, or a system crash
  // could leave that name on incomplete data.
  ok = ok && ::fsync(out) == 0;
  if (out >= 0) ::close(out);
  ok = ok && storeOffset(0);
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  if (fd_ >= 0 && openFolder_ == folder) {  // appends go on in the new file
    ::close(fd_);
    // The old descriptor still refers to the replaced file; clearing it lets the next Append open
    // the new one.
    fd_ = -1;
    openFolder_.clear();
  }
  return true;
}

std::uint64_t EventStore::linesWritten() const {
  std::lock_guard lock(mutex_);
  return linesWritten_;
}

void EventStore::Close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openFolder_.clear();
}

}  // namespace flycar
