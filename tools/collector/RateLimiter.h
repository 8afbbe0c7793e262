#pragma once
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace flycar::tools {

// Caps the events each sender may deliver: a bucket of `burst` events per sender that fills at
// `perSecond` events a second. A batch takes all its events from the bucket or none.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // perSecond 0: no cap.
  RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

  // Whether the sender may deliver `events` now; when not, `retryAfter` is the wait in whole
  // seconds until it may.
  bool Take(const std::string& sender, std::size_t events, Clock::time_point now, int& retryAfter);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point filled;
  };

  double perSecond_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;  // guarded by mutex_
};

}  // namespace flycar::tools
