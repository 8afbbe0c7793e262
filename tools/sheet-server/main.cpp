// sheet-server: publishes a folder of CSV worksheets as a spreadsheet feed, so makers can edit
// design data locally and the game can run without the internet.
#include <csignal>
#include <cstdio>
#include <thread>

#include <pthread.h>

#include <CLI/CLI.hpp>

#include "tools/sheet-server/SheetServer.h"

int main(int argc, char** argv) {
  CLI::App app{"Publishes every CSV file of a folder as one worksheet of a spreadsheet feed"};
  flycar::tools::SheetServerOptions options;
  std::string dir, cert, key;
  app.add_option("--dir", dir, "Folder of CSV worksheets (worksheets.txt, promotion.tsv, files/)")->required();
  app.add_option("--id", options.id, "Spreadsheet id the feeds answer to")->capture_default_str();
  app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port (0: any free port)")->capture_default_str();
  app.add_option("--cert", cert, "PEM certificate: serve https");
  app.add_option("--key", key, "PEM private key of the certificate");
  CLI11_PARSE(app, argc, argv);
  options.dir = dir;
  options.cert = cert;
  options.key = key;

  // Signals end the server from a thread of their own (nothing else is safe in a handler).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  flycar::tools::SheetServer server(options);
  std::string error;
  if (!server.Bind(error)) {
    std::fprintf(stderr, "sheet-server: %s\n", error.c_str());
    return 2;
  }
  std::printf("sheet-server: spreadsheet %s at %s/feeds/worksheets/%s/public/full\n", options.id.c_str(),
              server.origin().c_str(), options.id.c_str());
  std::printf("listening on %s\n", server.origin().c_str());
  std::fflush(stdout);
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Run();
  // Run also ends without a signal when the server fails; wake the waiter then.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
