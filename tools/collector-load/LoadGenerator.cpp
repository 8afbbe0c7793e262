/*
 * Sends the lines of simulated players to a collector from several threads and adds up the
 * outcome. RunLoad gives each thread its own Sender and its own LoadResult, so the counters need
 * no lock, and merges them after the join. A Sender cuts each player's lines into batches and
 * hands them to Deliver, which retries until a batch is accepted or given up.
 */
#include "tools/collector-load/LoadGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB (its flags name the TLS build of cpp-httplib)"
#endif
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/collector-load/PlayerStream.h"

namespace flycar::tools {
namespace {

// One sender thread's share of the players and its figures.
class Sender {
 public:
  Sender(const LoadOptions& options, int index) : options_(options), index_(index),
        client_(options.host, options.port) {
    client_.set_keep_alive(true);
    client_.set_tcp_nodelay(true);
    client_.set_connection_timeout(std::chrono::seconds(2));
    client_.set_read_timeout(std::chrono::seconds(10));
    headers_.emplace("Authorization", "Bearer " + options.token);
  }

  void Run(LoadResult& result) {
    // Each sender starts from its own value derived from the seed, so the senders do not share one
    // sequence of resend choices.
    std::uint64_t rng = options_.seed ^ (0x9e37ull * static_cast<std::uint64_t>(index_ + 1));
    // With 8 threads, sender 3 takes players 3, 11, 19 and so on. A player belongs to one sender,
    // which keeps that player's lines in order.
    for (int player = index_; player < options_.players; player += options_.threads) {
      const PlayerStream stream(options_.seed, player, options_.firstDay, options_.days);
      const auto& lines = stream.lines();
      result.lines += lines.size();
      // 450 lines with a limit of 200 go out as 200, 200 and 50. batchLines has to be above zero,
      // or the loop would not advance.
      for (std::size_t at = 0; at < lines.size(); at += options_.batchLines) {
        std::string body;
        const std::size_t end = std::min(lines.size(), at + options_.batchLines);
        for (std::size_t i = at; i < end; ++i) body.append(lines[i]).push_back('\n');
        if (!Deliver(body, result)) {
          result.lost += end - at;
          continue;
        }
        result.delivered += end - at;
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits times 2^-53 give a number from 0 up to but not including 1, so a chance
        // of 0 never resends and 1 always does.
        if (static_cast<double>(rng >> 11) * 0x1.0p-53 < options_.resendChance) {
          ++result.resent;
          // The outcome is ignored because these lines are already counted as delivered. An
          // accepted resend still adds to batches, latencies and the collector's own counts.
          Deliver(body, result);
        }
      }
    }
  }

 private:
  // Sends one batch until the collector accepts it; false when it is given up.
  bool Deliver(const std::string& body, LoadResult& result) {
    auto delay = options_.retryDelay;
    for (int attempt = 0; attempt < options_.attempts; ++attempt) {
      if (attempt > 0) {
        ++result.retries;
        std::this_thread::sleep_for(delay);
        // From 20 ms the pauses run 20, 40, 80, 160, 320, 640 and then 1000 ms.
        delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(1));
      }
      // Taken anew for each attempt, so a latency leaves out pauses and failed tries.
      const auto start = std::chrono::steady_clock::now();
      auto res = client_.Post("/events", headers_, body, "application/x-ndjson");
      if (!res) continue;  // the collector is away: try again
      if (res->status == 429 || res->status >= 500) continue;
      // Other statuses refuse the batch itself, so it is given up without further tries.
      if (res->status != 200) return false;
      result.latencyMs.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++result.batches;
      // With exceptions off, a malformed answer becomes a value that is not an object; the batch
      // still counts as accepted.
      const auto answer = nlohmann::json::parse(res->body, nullptr, false);
      if (answer.is_object()) {
        result.stored += answer.value("stored", 0ull);
        result.duplicates += answer.value("duplicates", 0ull);
      }
      return true;
    }
    return false;
  }

  const LoadOptions& options_;
  int index_;
  httplib::Client client_;
  httplib::Headers headers_;
};

}  // namespace

LoadResult RunLoad(const LoadOptions& options) {
  const int threads = std::max(1, options.threads);
  std::vector<LoadResult> parts(static_cast<std::size_t>(threads));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Run steps through the players by options_.threads, so it needs the corrected count: a step
      // of 0 would repeat one player forever. Sender keeps a reference, so this copy has to
      // outlive it.
      LoadOptions own = options;
      own.threads = threads;
      Sender sender(own, t);
      sender.Run(parts[static_cast<std::size_t>(t)]);
    });
  for (std::thread& w : workers) w.join();
  LoadResult total;
  total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (LoadResult& p : parts) {
    total.lines += p.lines;
    total.delivered += p.delivered;
    total.batches += p.batches;
    total.resent += p.resent;
    total.retries += p.retries;
    total.lost += p.lost;
    total.stored += p.stored;
    total.duplicates += p.duplicates;
    total.latencyMs.insert(total.latencyMs.end(), p.latencyMs.begin(), p.latencyMs.end());
  }
  return total;
}

double Percentile(std::vector<double> values, double percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For 10 values, 95 percent gives 9.5, rounded up to rank 10, the largest. Rank 0, from 0
  // percent, is raised to 1, the smallest.
  const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace flycar::tools
