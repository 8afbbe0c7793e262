#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace flycar {

// Sends the lines of analytics.jsonl that the collector has not yet accepted, in batches, as
// HTTPS POSTs of JSON lines over one connection. The byte offset of the first line not yet
// handled is kept in analytics.jsonl.sent beside it, so a run without network loses nothing: the
// next upload goes on from there. The backlog is read one batch at a time, never whole. A batch
// the collector refuses for its content (400, 413, 415, 422) is set aside in
// analytics.rejected.jsonl and the upload goes on; a failure that may pass (network, 408, 429,
// 5xx) is tried again after a growing pause. Once everything is handled, the delivered lines are
// cut from the event file. Blocking; the SDK runs it on its worker thread.
class CollectorUpload {
 public:
  static constexpr const char* kOffsetFileName = "analytics.jsonl.sent";
  static constexpr const char* kRejectedFileName = "analytics.rejected.jsonl";
  static constexpr std::size_t kMaxBatchLines = 200;          // lines per request at most
  static constexpr std::size_t kMaxBatchBytes = 256u << 10;   // body bytes per request at most
  static constexpr std::size_t kMaxLineBytes = 1u << 20;      // a longer line is set aside unsent
  static constexpr int kAttempts = 4;                         // tries of one batch in one pass

  // What one upload pass did.
  struct Result {
    std::size_t linesSent = 0;      // lines the collector accepted in this pass
    std::size_t batches = 0;        // requests the collector accepted
    std::size_t linesRejected = 0;  // lines set aside as refused for their content
    std::size_t retries = 0;        // requests tried again after a failure that may pass
    bool complete = false;          // nothing is left to send
    std::string error;              // why the pass stopped early; empty when complete
  };

  // Whether an address may receive the events: https only, with a host.
  static bool IsCollectorAddress(std::string_view url);

  // Sends every complete line after the stored offset from the file in `folder` to `url`.
  // A non-empty `caFile` is the only certificate authority trusted for the collector; a
  // non-empty `token` goes with every request as "Authorization: Bearer <token>".
  // Stops when a batch still fails after its tries, or at a failure no try can mend.
  static Result Run(const std::filesystem::path& folder, const std::string& url,
                    const std::filesystem::path& caFile, const std::string& token = {});

  // The stored offset (0 when absent, unreadable, or past the end of the file).
  static std::size_t StoredOffset(const std::filesystem::path& folder);

  // The pause before the second try of a batch (doubled for each further try); 1 s by default.
  static void SetRetryDelay(std::chrono::milliseconds delay);
};

}  // namespace flycar
