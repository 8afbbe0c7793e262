#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/collector/EventSink.h"
#include "tools/collector/RateLimiter.h"

namespace flycar::tools {

class Dashboard;
class DashboardLogin;

// How the collector listens and what it lets in.
struct CollectorOptions {
  std::string host = "127.0.0.1";        // address to listen on
  int port = 0;                          // 0: any free port
  std::filesystem::path cert;            // PEM certificate for https (with key); the game sends https only
  std::filesystem::path key;             // PEM private key
  std::string token;                     // the deployment's ingestion token (required)
  std::size_t maxBatchBytes = 512u << 10;  // a larger body is refused (413)
  std::size_t maxBatchLines = 1000;        // a batch of more lines is refused (413)
  std::size_t maxLineBytes = 16u << 10;    // a longer line is set aside
  double ratePerSecond = 2000;           // events a sender may deliver per second (0: no cap)
  double rateBurst = 20000;              // events a sender may deliver at once
  std::filesystem::path webDir;          // the dashboard's page and scripts; empty: no dashboard
  // The dashboard's password (HTTP Basic, any user name), not the ingestion token; empty: the
  // dashboard is off and the collector only ingests.
  std::string dashboardPassword;
};

// What the collector has done since it started (status page, tests).
struct CollectorCounters {
  std::atomic<std::uint64_t> batches{0};     // batches answered 2xx
  std::atomic<std::uint64_t> stored{0};      // events new to the store
  std::atomic<std::uint64_t> duplicates{0};  // events it already had
  std::atomic<std::uint64_t> rejected{0};    // lines set aside
  std::atomic<std::uint64_t> refused{0};     // requests refused (token, size, type, rate)
};

// The analytics collector: takes the game's batches of JSON lines at POST /events (bearer
// token), checks each line against the event catalogue, sets aside what does not fit and hands
// the rest to the store, which keeps each install's sequence number once. Answers:
//   200 {"stored":n,"duplicates":d,"rejected":r}  some lines fit (and are stored for good)
//   400 an empty body, 413 a batch too large, 415 not JSON lines, 422 no line fits
//   401 a missing or wrong token, 429 the sender's rate is used up, 503 the store failed
// A dashboard of the stored events is served at / when a web folder and a dashboard password
// are given; its page and figures answer 401 without the password. /events and /health need
// no dashboard login.
class Collector {
 public:
  Collector(CollectorOptions options, EventSink& sink, Dashboard* dashboard = nullptr);
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Checks the options and binds the address; false with a message on failure.
  bool Bind(std::string& error);
  // Serves until Stop (blocking).
  void Run();
  // Ends Run; safe from another thread.
  void Stop();

  int port() const { return port_; }
  // The address the game is pointed at: "https://127.0.0.1:8480/events".
  std::string eventsUrl() const;
  const CollectorCounters& counters() const { return counters_; }

 private:
  struct Impl;
  struct Reply {
    int status;
    std::string body;
    int retryAfter = 0;
  };
  // The page, its scripts and figures behind the login; off with a line on stderr without a
  // password of its own.
  void ServeDashboard();
  Reply Ingest(const std::string& sender, const std::string& authorization, const std::string& contentType,
               const std::string& body);

  CollectorOptions options_;
  EventSink& sink_;
  Dashboard* dashboard_;
  std::unique_ptr<DashboardLogin> login_;
  RateLimiter rate_;
  CollectorCounters counters_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool https_ = false;
};

}  // namespace flycar::tools
