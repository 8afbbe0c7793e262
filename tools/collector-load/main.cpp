// collector-load: simulated players sending realistic analytics streams to a collector, with
// retries and duplicates, then the figures of the run.
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "tools/collector-load/LoadGenerator.h"

// Exits with 0 only when no line was lost, so a script can tell a clean run from a lossy one by
// the exit code.
int main(int argc, char** argv) {
  CLI::App app{"Sends simulated players' analytics events to a collector and prints the figures"};
  flycar::tools::LoadOptions options;
  // The option is in percent while LoadOptions holds a fraction: 5 on the command line becomes
  // 0.05 after parsing. It is set before the options are declared because capture_default_str
  // records the value it finds at that moment for the help text.
  double resendPercent = options.resendChance * 100;
  app.add_option("--host", options.host, "Collector host (plain http)")->capture_default_str();
  app.add_option("--port", options.port, "Collector port")->capture_default_str();
  app.add_option("--players", options.players, "Simulated installs")->capture_default_str();
  app.add_option("--days", options.days, "Days the installs spread over")->capture_default_str();
  app.add_option("--first-day", options.firstDay, "Day of the first installs")->capture_default_str();
  app.add_option("--threads", options.threads, "Senders at once")->capture_default_str();
  app.add_option("--seed", options.seed, "Seed of the players")->capture_default_str();
  app.add_option("--resend", resendPercent, "Percent of batches sent twice")->capture_default_str();
  // The macro returns from main on --help or a bad argument, so nothing below runs and no load is
  // sent.
  CLI11_PARSE(app, argc, argv);
  options.resendChance = resendPercent / 100;
  // The token has no command-line option; when the variable is unset, the default in LoadOptions
  // stays.
  if (const char* token = std::getenv("COLLECTOR_TOKEN")) options.token = token;

  const flycar::tools::LoadResult r = flycar::tools::RunLoad(options);
  // The casts make the counters match %llu whatever their own integer type is.
  std::printf("players %d, lines %llu, delivered %llu, lost %llu\n", options.players,
              static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.delivered),
              static_cast<unsigned long long>(r.lost));
  std::printf("batches %llu, resent %llu, retries %llu; collector stored %llu new, %llu duplicates\n",
              static_cast<unsigned long long>(r.batches), static_cast<unsigned long long>(r.resent),
              static_cast<unsigned long long>(r.retries), static_cast<unsigned long long>(r.stored),
              static_cast<unsigned long long>(r.duplicates));
  std::printf("%.0f events/s over %.2f s; batch latency p50 %.2f ms, p99 %.2f ms\n",
              static_cast<double>(r.lines) / r.seconds, r.seconds, flycar::tools::Percentile(r.latencyMs, 50),
              flycar::tools::Percentile(r.latencyMs, 99));
  return r.lost == 0 ? 0 : 1;
}
