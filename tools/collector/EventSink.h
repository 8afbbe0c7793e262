#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tools/collector/LineCheck.h"

namespace flycar::tools {

// A line of a batch that did not fit, kept for the makers to look at.
struct RejectedLine {
  std::string sender;  // the address it came from
  std::string reason;  // why it was set aside
  std::string line;    // the line (cut short when it was too long)
};

// What storing one batch did.
struct StoreOutcome {
  bool ok = false;             // the batch is stored for good (false: nothing of it is)
  std::size_t stored = 0;      // events new to the store
  std::size_t duplicates = 0;  // events already stored under the same install id and number
  std::string error;           // why it failed
};

// Where the collector keeps events: each (install id, sequence number) once.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Stores a batch as one unit: all of it or, on failure, none of it, so a retry is safe.
  virtual StoreOutcome Store(std::span<const CheckedEvent> events, std::span<const RejectedLine> rejected) = 0;
  // Events stored so far, each counted once.
  virtual std::int64_t CountEvents(std::string& error) = 0;
  // Lines set aside so far.
  virtual std::int64_t CountRejected(std::string& error) = 0;
};

}  // namespace flycar::tools
