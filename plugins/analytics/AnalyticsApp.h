#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "plugins/analytics/EventStore.h"

namespace flycar {

// Where the SDK keeps its events and where it sends them.
struct AnalyticsOptions {
  std::filesystem::path dataDir;   // folder of analytics.jsonl; empty: the engine's data directory
  std::string collectorUrl;        // https address that receives batches; empty: no upload
  std::filesystem::path caFile;    // when set, the only certificate authority trusted for it
  std::string collectorToken;      // the deployment's ingestion token, sent as a bearer token
  std::string installId;           // pseudonymous install id written on every line; empty: none
  // Asked before every upload: false keeps the events on disk only (the player has not agreed
  // to share them). Unset: the embedding program asks nobody.
  std::function<bool()> uploadAllowed;
};

// The analytics SDK's application object: configuration, the asynchronous readiness check and
// the default app instance. Safe to call from any thread.
class AnalyticsApp {
 public:
  // Replaces the options (the game passes its deployment settings).
  static void Configure(AnalyticsOptions options);
  static AnalyticsOptions Options();
  // The folder events go to now.
  static std::filesystem::path DataDir();

  // Checks on the SDK's worker thread that the event store is usable (the data directory can
  // be made and the event file opened for appending), then calls the continuation on that
  // thread with the status. Returns at once.
  static void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);

  // The default app, made at the first call. Making it starts a collector upload of the
  // events a previous run could not send.
  static AnalyticsApp& DefaultInstance();

  // Starts a collector upload of every event not yet accepted (nothing without a collector).
  static void UploadPending();
  // Blocks until the worker has finished everything posted so far (tests, program end).
  static void WaitIdle();

 private:
  AnalyticsApp();
};

}  // namespace flycar
