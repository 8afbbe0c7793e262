#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace flycar {

// The one background thread of the ad SDK: reading and parsing the inventory, reading, decoding
// and scaling pictures. Jobs run one at a time in the order they were posted, so at most one
// full-size picture is being decoded at any moment; the main thread takes the results from the
// futures. Jobs still queued when the worker ends are dropped (their futures report a broken
// promise).
class AdWorker {
 public:
  // The worker every SDK shares; it lives until the program ends.
  static AdWorker& Shared();

  AdWorker();
  ~AdWorker();
  AdWorker(const AdWorker&) = delete;
  AdWorker& operator=(const AdWorker&) = delete;

  template <class Job>
  auto Post(Job job) -> std::future<decltype(job())> {
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> result = task->get_future();
    Enqueue([task] { (*task)(); });
    return result;
  }

 private:
  void Enqueue(std::function<void()> job);
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace flycar
