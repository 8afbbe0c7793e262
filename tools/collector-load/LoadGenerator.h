#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace flycar::tools {

// What the simulated players do and where they send it.
struct LoadOptions {
  std::string host = "127.0.0.1";   // the collector (plain http)
  int port = 8480;
  std::string token;                // ingestion token
  int players = 1000;               // simulated installs
  int days = 14;                    // installs spread over this many days from firstDay
  std::string firstDay = "2026-12-01";
  std::uint64_t seed = 1;
  int threads = 8;                  // senders at once
  std::size_t batchLines = 200;     // lines per request at most, as the game sends
  double resendChance = 0.05;       // a delivered batch is sent again (its answer was "lost")
  std::chrono::milliseconds retryDelay{20};  // first pause after a failure, doubled up to 1 s
  int attempts = 200;               // tries of one batch before it is given up
};

// What the run did.
struct LoadResult {
  std::uint64_t lines = 0;       // distinct lines the players wrote
  std::uint64_t delivered = 0;   // lines in batches the collector accepted (first delivery)
  std::uint64_t batches = 0;     // requests accepted
  std::uint64_t resent = 0;      // accepted batches sent again on purpose
  std::uint64_t retries = 0;     // requests tried again after a failure (network, 429, 5xx)
  std::uint64_t lost = 0;        // lines of batches given up
  std::uint64_t stored = 0;      // new events the collector reported
  std::uint64_t duplicates = 0;  // duplicates the collector reported
  double seconds = 0;            // wall time of the sending
  std::vector<double> latencyMs; // round trip of every accepted request
};

// Runs the players: each install's lines go out in order, batch by batch, over keep-alive
// connections, with retries after failures and deliberate resends. Blocking.
LoadResult RunLoad(const LoadOptions& options);

// The given percentile (0..100) of the figures, nearest rank; 0 when empty.
double Percentile(std::vector<double> values, double percent);

}  // namespace flycar::tools
