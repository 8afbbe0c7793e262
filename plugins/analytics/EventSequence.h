#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace flycar {

// The sequence numbers of one install's event lines: 1, 2, 3, ... across runs, never handed out
// twice, so a collector can drop the copies that retries create. Numbers are reserved in blocks
// in analytics.seq beside the event file ("<install id> <first number not yet reserved>"), so the
// file is written once per block, before any number of the block is used; a run that ends early
// leaves a gap, never a repeat. A new install id starts again from 1. Safe from any thread.
class EventSequence {
 public:
  static constexpr const char* kFileName = "analytics.seq";
  static constexpr std::int64_t kBlock = 1000;  // numbers reserved per write

  // The sequence of the running program.
  static EventSequence& Shared();

  // The next number for the install in the folder; 0 when the reservation cannot be stored (the
  // line then goes out without one and a collector sets it aside).
  std::int64_t Next(const std::filesystem::path& folder, const std::string& installId);

 private:
  bool Reserve(const std::filesystem::path& folder, const std::string& installId);

  std::mutex mutex_;                // guards every field
  std::filesystem::path folder_;    // the folder the numbers below belong to
  std::string installId_;           // the install they belong to
  std::int64_t next_ = 0;           // the next number to hand out
  std::int64_t reservedEnd_ = 0;    // the first number not reserved in the file
  bool warned_ = false;             // the failure to reserve was logged
};

}  // namespace flycar
