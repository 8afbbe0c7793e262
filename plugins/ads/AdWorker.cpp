/*
 * Runs posted jobs on one thread: Enqueue adds to the queue under the mutex, Run takes from its
 * front, and the destructor stops and joins.
 */
#include "plugins/ads/AdWorker.h"

namespace flycar {

AdWorker& AdWorker::Shared() {
  static AdWorker worker;
  return worker;
}

AdWorker::AdWorker() : thread_([this] { Run(); }) {}

AdWorker::~AdWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void AdWorker::Enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void AdWorker::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Called with the lock released, so posting never waits for a running job.
    job();
  }
}

}  // namespace flycar
