/*
 * Hands out rising numbers for the event lines of one install and folder at a time, backed by a
 * small file. Next serves them from memory under the lock and turns to Reserve when the block is
 * used up; Reserve stores the new end of the block before Next uses any of it.
 */
#include "plugins/analytics/EventSequence.h"

#include <fstream>
#include <system_error>

#include "engine/Log.h"

namespace flycar {

EventSequence& EventSequence::Shared() {
  static EventSequence sequence;
  return sequence;
}

bool EventSequence::Reserve(const std::filesystem::path& folder, const std::string& installId) {
  const std::int64_t end = next_ + kBlock;
  const auto target = folder / kFileName;
  const auto temp = folder / (std::string(kFileName) + ".tmp");
  {
    std::ofstream out(temp, std::ios::trunc);
    out << installId << ' ' << end << '\n';
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) return false;
  // Moved only after the rename succeeded, so after a failure the following Next tries to reserve
  // again.
  reservedEnd_ = end;
  return true;
}

std::int64_t EventSequence::Next(const std::filesystem::path& folder, const std::string& installId) {
  std::lock_guard lock(mutex_);
  if (folder != folder_ || installId != installId_) {
    // Go on after what the file reserved for this install; a new install starts at 1.
    folder_ = folder;
    installId_ = installId;
    next_ = 1;
    std::string storedId;
    std::int64_t storedEnd = 0;
    std::ifstream in(folder / kFileName);
    if (in >> storedId >> storedEnd && storedId == installId && storedEnd > 0) next_ = storedEnd;
    // An empty range makes this call reserve: a stored 1001 is handed out as 1001, and the file
    // then says 2001.
    reservedEnd_ = next_;
    warned_ = false;
  }
  if (next_ >= reservedEnd_ && !Reserve(folder, installId)) {
    if (!warned_)
      Log::Error("analytics: cannot store the event numbering in {}; the event goes out unnumbered",
                 (folder / kFileName).string());
    warned_ = true;
    return 0;
  }
  return next_++;
}

}  // namespace flycar
