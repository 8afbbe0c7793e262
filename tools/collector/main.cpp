// collector: receives the game's analytics batches, keeps each event once and serves the
// makers' dashboard.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <pthread.h>

#include <CLI/CLI.hpp>

#include "tools/collector/ClickHouseDashboard.h"
#include "tools/collector/ClickHouseSink.h"
#include "tools/collector/Collector.h"
#include "tools/collector/SqliteDashboard.h"
#include "tools/collector/SqliteSink.h"

int main(int argc, char** argv) {
  CLI::App app{"Receives the game's analytics events, keeps each once and serves the dashboard"};
  flycar::tools::CollectorOptions options;
  // `db` has a second use: with ClickHouse it is overwritten below with a description of the
  // server for the startup message.
  std::string db = "events.sqlite3", clickhouse, database = "flycar", cert, key, tokenFile, dashboardFile,
              web = FLYCAR_COLLECTOR_WEB_DIR;
  app.add_option("--db", db, "SQLite file of the events")->capture_default_str();
  app.add_option("--clickhouse", clickhouse, "ClickHouse HTTP address (http://host:8123): store there instead");
  app.add_option("--clickhouse-database", database, "ClickHouse database of the tables")->capture_default_str();
  app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port (0: any free port)")->capture_default_str();
  app.add_option("--cert", cert, "PEM certificate: serve https (the game uploads over https only)");
  app.add_option("--key", key, "PEM private key of the certificate");
  app.add_option("--token-file", tokenFile, "File holding the ingestion token (else COLLECTOR_TOKEN)");
  app.add_option("--dashboard-password-file", dashboardFile,
                 "File holding the dashboard's password (else COLLECTOR_DASHBOARD_PASSWORD); without one the "
                 "dashboard is off");
  app.add_option("--web", web, "Folder of the dashboard page and its scripts")->capture_default_str();
  app.add_option("--rate", options.ratePerSecond, "Events per second a sender may deliver (0: no cap)")
      ->capture_default_str();
  app.add_option("--burst", options.rateBurst, "Events a sender may deliver at once")->capture_default_str();
  app.add_option("--max-batch-bytes", options.maxBatchBytes, "Largest batch body")->capture_default_str();
  app.add_option("--max-line-bytes", options.maxLineBytes, "Longest line kept")->capture_default_str();
  // Returns from main by itself after --help or a bad option, so nothing below runs with
  // half-parsed options.
  CLI11_PARSE(app, argc, argv);
  options.cert = cert;
  options.key = key;
  options.webDir = web;
  // The file wins over the environment variable, which is consulted only when no file is named.
  // Just the first line counts, without its newline.
  if (!tokenFile.empty()) {
    std::ifstream in(tokenFile);
    std::getline(in, options.token);
  } else if (const char* token = std::getenv("COLLECTOR_TOKEN")) {
    options.token = token;
  }

  // Same precedence as the token. An unreadable or wholly empty file is reported, and startup goes
  // on with the password left as it was.
  if (!dashboardFile.empty()) {
    std::ifstream in(dashboardFile);
    if (!std::getline(in, options.dashboardPassword))
      std::fprintf(stderr, "collector: cannot read the dashboard password from %s\n", dashboardFile.c_str());
  } else if (const char* password = std::getenv("COLLECTOR_DASHBOARD_PASSWORD")) {
    options.dashboardPassword = password;
  }

  // Must come before any thread starts, since threads inherit the mask and SqliteSink::Open
  // already starts one. In a thread that did not block them, these signals would take their
  // default action and kill the process before sigwait could see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string error;
  // The declaration order matters: the dashboard refers to the sink, so it is declared later and
  // destroyed first.
  std::unique_ptr<flycar::tools::EventSink> sink;
  std::unique_ptr<flycar::tools::Dashboard> dashboard;
  if (clickhouse.empty()) {
    auto sqlite = flycar::tools::SqliteSink::Open(db, error);
    // The reference stays good after the move below, because moving a unique_ptr hands over the
    // pointer and leaves the object where it is.
    if (sqlite) dashboard = std::make_unique<flycar::tools::SqliteDashboard>(*sqlite);
    sink = std::move(sqlite);
  } else {
    auto server = flycar::tools::ClickHouseSink::Open(clickhouse, database, error);
    if (server) dashboard = std::make_unique<flycar::tools::ClickHouseDashboard>(*server);
    sink = std::move(server);
    db = clickhouse + " (database " + database + ")";
  }
  if (!sink) {
    std::fprintf(stderr, "collector: %s\n", error.c_str());
    return 2;
  }
  flycar::tools::Collector collector(options, *sink, dashboard.get());
  if (!collector.Bind(error)) {
    std::fprintf(stderr, "collector: %s\n", error.c_str());
    return 2;
  }
  // Printed only after Bind, when port 0 has been replaced by the port really taken. The flush
  // pushes the lines out before Run blocks, even when stdout is a pipe and buffered.
  std::printf("collector: events to %s, stored in %s\n", collector.eventsUrl().c_str(), db.c_str());
  std::printf("listening on port %d\n", collector.port());
  std::fflush(stdout);
  // Turns a signal into an ordinary call on a normal thread, where Stop is not bound by the limits
  // of a signal handler.
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    collector.Stop();
  });
  collector.Run();
  // Run may also return without a signal, leaving the waiter in sigwait; this wakes it so that the
  // join can finish. It has to precede the join, after which the thread handle is no longer valid.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
