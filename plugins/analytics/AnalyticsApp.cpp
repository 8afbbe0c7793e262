/*
 * Holds the SDK's options under a mutex and moves slow work, the store check and the uploads, to
 * the shared worker. Callers get copies of the options, and posted jobs carry their own copy, so a
 * later Configure does not alter a job already queued. Configure should come before
 * DefaultInstance, whose first call starts an upload with the options of that moment.
 */
#include "plugins/analytics/AnalyticsApp.h"

#include <atomic>
#include <mutex>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "plugins/analytics/AnalyticsWorker.h"
#include "plugins/analytics/CollectorUpload.h"

namespace flycar {
namespace {

std::mutex gOptionsMutex;
AnalyticsOptions gOptions;            // guarded by gOptionsMutex
std::atomic<bool> gUploadQueued{false};  // an upload pass is posted and has not started

}  // namespace

void AnalyticsApp::Configure(AnalyticsOptions options) {
  // Only the address is dropped on refusal; the other options still apply, so events keep being
  // recorded locally.
  if (!options.collectorUrl.empty() && !CollectorUpload::IsCollectorAddress(options.collectorUrl)) {
    Log::Error("analytics: the collector address must be an https address; uploads are off");
    options.collectorUrl.clear();
  }
  std::lock_guard lock(gOptionsMutex);
  gOptions = std::move(options);
}

AnalyticsOptions AnalyticsApp::Options() {
  std::lock_guard lock(gOptionsMutex);
  return gOptions;
}

std::filesystem::path AnalyticsApp::DataDir() {
  std::lock_guard lock(gOptionsMutex);
  return gOptions.dataDir.empty() ? Paths::DataDir() : gOptions.dataDir;
}

void AnalyticsApp::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  const std::filesystem::path folder = DataDir();
  // The folder was read on the calling thread, so the check covers the folder in force at the
  // call. An empty continuation is allowed.
  AnalyticsWorker::Shared().Post([folder, continuation = std::move(continuation)] {
    const DependencyStatus status = EventStore::Shared().Check(folder);
    if (status != DependencyStatus::Available)
      Log::Warning("analytics: event store in {} unusable: {}", folder.string(),
                   DescribeDependencyStatus(status));
    if (continuation) continuation(status);
  });
}

AnalyticsApp::AnalyticsApp() {
  Log::Info("analytics: default app created, events go to {}",
            (DataDir() / EventStore::kFileName).string());
  UploadPending();
}

// The static local is built once, even when several threads make the first call together.
AnalyticsApp& AnalyticsApp::DefaultInstance() {
  static AnalyticsApp app;
  return app;
}

void AnalyticsApp::UploadPending() {
  const AnalyticsOptions options = Options();
  if (options.collectorUrl.empty()) return;
  // Asked on the caller's thread with no lock held, so the callback may itself read the options.
  // It must come before the flag is set: returning afterwards would leave the flag true and block
  // later uploads.
  if (options.uploadAllowed && !options.uploadAllowed()) return;  // kept on disk, sent once allowed
  if (gUploadQueued.exchange(true)) return;  // the queued pass will send these events too
  const std::filesystem::path folder = DataDir();
  AnalyticsWorker::Shared().Post([folder, options] {
    // Cleared before the run, not after, so that events written during the pass can queue another
    // one.
    gUploadQueued = false;
    const CollectorUpload::Result result = CollectorUpload::Run(folder, options.collectorUrl, options.caFile,
                                                                options.collectorToken);
    if (!result.complete)
      Log::Warning("analytics: upload stopped after {} events: {}; the rest is sent on a later start",
                   result.linesSent, result.error);
    else if (result.linesSent > 0)
      Log::Info("analytics: uploaded {} events in {} batches", result.linesSent, result.batches);
  });
}

void AnalyticsApp::WaitIdle() { AnalyticsWorker::Shared().WaitIdle(); }

}  // namespace flycar
