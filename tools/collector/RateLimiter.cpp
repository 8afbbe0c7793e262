#include "tools/collector/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace flycar::tools {
namespace {

// Beyond this many senders, full buckets are dropped (they hold nothing a new bucket would not).
constexpr std::size_t kMaxBuckets = 100'000;

}  // namespace

bool RateLimiter::Take(const std::string& sender, std::size_t events, Clock::time_point now, int& retryAfter) {
  if (perSecond_ <= 0) return true;
  std::lock_guard guard(mutex_);
  if (buckets_.size() > kMaxBuckets) {
    std::erase_if(buckets_, [&](const auto& item) {
      const double seconds = std::chrono::duration<double>(now - item.second.filled).count();
      return item.second.tokens + seconds * perSecond_ >= burst_;
    });
  }
  auto [it, added] = buckets_.try_emplace(sender, Bucket{burst_, now});
  Bucket& bucket = it->second;
  const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
  bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, seconds) * perSecond_);
  bucket.filled = now;
  const double need = static_cast<double>(events);
  // A batch larger than the whole bucket passes once the bucket is full, and empties it.
  if (need <= bucket.tokens || bucket.tokens >= burst_) {
    bucket.tokens = std::max(0.0, bucket.tokens - need);
    return true;
  }
  const double missing = std::min(need, burst_) - bucket.tokens;
  retryAfter = std::max(1, static_cast<int>(std::ceil(missing / perSecond_)));
  return false;
}

}  // namespace flycar::tools
