#include "plugins/analytics/AnalyticsWorker.h"

#include <atomic>
#include <exception>

#include "engine/Log.h"

namespace flycar {
namespace {
constinit std::atomic<bool> gStopping{false};  // trivially destroyed: readable during exit
}  // namespace

bool AnalyticsWorker::Stopping() { return gStopping.load(); }

AnalyticsWorker& AnalyticsWorker::Shared() {
  // The log is made first so that it outlives the worker at program exit.
  static const bool logFirst = (Log::Write(Log::Level::Debug, "analytics: background worker started"), true);
  static AnalyticsWorker worker;
  (void)logFirst;
  return worker;
}

AnalyticsWorker::AnalyticsWorker() : thread_([this] { Run(); }) {}

AnalyticsWorker::~AnalyticsWorker() {
  gStopping = true;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AnalyticsWorker::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void AnalyticsWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return (tasks_.empty() && !busy_) || stop_; });
}

void AnalyticsWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
    if (stop_) break;  // tasks still queued at exit are dropped: the event file keeps the data
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      Log::Error("analytics: a background task failed: {}", e.what());
    } catch (...) {
      Log::Error("analytics: a background task failed");
    }
    lock.lock();
    busy_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

}  // namespace flycar
