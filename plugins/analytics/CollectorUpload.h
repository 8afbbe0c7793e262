#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace flycar {

// Sends the lines of analytics.jsonl that the collector has not yet accepted, in batches, as
// HTTPS POSTs of JSON lines. The byte offset of the first line not yet accepted is kept in
// analytics.jsonl.sent beside it, so a run without network loses nothing: the next upload goes
// on from there. Blocking; the SDK runs it on its worker thread.
class CollectorUpload {
 public:
  static constexpr const char* kOffsetFileName = "analytics.jsonl.sent";
  static constexpr std::size_t kMaxBatchLines = 200;          // lines per request at most
  static constexpr std::size_t kMaxBatchBytes = 256u << 10;   // body bytes per request at most

  // What one upload pass did.
  struct Result {
    std::size_t linesSent = 0;  // lines the collector accepted in this pass
    std::size_t batches = 0;    // requests the collector accepted
    bool complete = false;      // nothing is left to send
    std::string error;          // why the pass stopped early; empty when complete
  };

  // Whether an address may receive the events: https only, with a host.
  static bool IsCollectorAddress(std::string_view url);

  // Sends every complete line after the stored offset from the file in `folder` to `url`.
  // A non-empty `caFile` is the only certificate authority trusted for the collector.
  // Stops at the first failed request (network error or a status other than 2xx).
  static Result Run(const std::filesystem::path& folder, const std::string& url,
                    const std::filesystem::path& caFile);

  // The stored offset (0 when absent, unreadable, or past the end of the file).
  static std::size_t StoredOffset(const std::filesystem::path& folder);
};

}  // namespace flycar
