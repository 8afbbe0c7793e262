#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace flycar {

// The analytics SDK's background thread: runs posted tasks one after another, in the order they
// were posted. The readiness check and the collector uploads run here, off the main thread.
class AnalyticsWorker {
 public:
  // The one worker of the SDK, started at its first use.
  static AnalyticsWorker& Shared();

  ~AnalyticsWorker();
  AnalyticsWorker(const AnalyticsWorker&) = delete;
  AnalyticsWorker& operator=(const AnalyticsWorker&) = delete;

  // Queues a task; a task that throws is logged and the worker goes on.
  void Post(std::function<void()> task);
  // Blocks until every task posted before the call has run (tests, shutdown).
  void WaitIdle();
  // True once the program's worker is ending: long tasks (uploads) give up early.
  static bool Stopping();
  // The worker thread's id, to tell its tasks from the caller's.
  std::thread::id threadId() const { return thread_.get_id(); }

 private:
  AnalyticsWorker();
  void Run();

  std::mutex mutex_;                          // guards the fields below
  std::condition_variable wake_;              // a task arrived, or stop
  std::condition_variable idle_;              // the queue ran empty
  std::deque<std::function<void()>> tasks_;   // tasks not yet started
  bool busy_ = false;                         // a task is running
  bool stop_ = false;                         // the worker is ending
  std::thread thread_;                        // started last, joined by the destructor
};

}  // namespace flycar
