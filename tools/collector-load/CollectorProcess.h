#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace flycar::tools {

// A port on 127.0.0.1 that nothing listens on now (the kernel's pick for port 0).
int FreeLocalPort();

// The collector program run as a child process (benchmarks, the crash test): started on a
// port, killed without warning, started again on the same port and file.
class CollectorProcess {
 public:
  // `program` is the collector executable; `args` go after --port; `cpu` >= 0 pins it to that core.
  CollectorProcess(std::filesystem::path program, std::vector<std::string> args, std::string token, int cpu = -1);
  ~CollectorProcess();
  CollectorProcess(const CollectorProcess&) = delete;
  CollectorProcess& operator=(const CollectorProcess&) = delete;

  // Starts it (on a free port the first time, on the same port after) and waits until it
  // answers; false when it does not within a few seconds.
  bool Start();
  // SIGKILL, as a crash or an out-of-memory kill would end it, and reaps it.
  void Kill();
  // SIGTERM and waits for it.
  void Stop();
  int port() const { return port_; }

 private:
  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::string token_;
  int cpu_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace flycar::tools
