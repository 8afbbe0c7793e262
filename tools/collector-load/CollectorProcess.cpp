/*
 * Runs the collector program as a child on a loopback port, polls its health address until it
 * answers, and ends it by signal. The methods share two values: pid_ is above zero while there is
 * a child to end and reap, and port_ is kept once chosen, so a restart uses the same address.
 */
#include "tools/collector-load/CollectorProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB (its flags name the TLS build of cpp-httplib)"
#endif
#include <httplib.h>

namespace flycar::tools {
int FreeLocalPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // getsockname reads back the port the kernel chose; the result stays 0 if either call fails.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

CollectorProcess::CollectorProcess(std::filesystem::path program, std::vector<std::string> args, std::string token,
                                   int cpu)
    : program_(std::move(program)), args_(std::move(args)), token_(std::move(token)), cpu_(cpu) {}

CollectorProcess::~CollectorProcess() { Stop(); }

bool CollectorProcess::Start() {
  if (port_ == 0) port_ = FreeLocalPort();
  std::vector<std::string> argv{program_.string(), "--port", std::to_string(port_)};
  argv.insert(argv.end(), args_.begin(), args_.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    // The child pins itself before execv. Affinity survives the exec, so it holds from the
    // program's start and leaves the parent alone.
    if (cpu_ >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu_, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    ::setenv("COLLECTOR_TOKEN", token_.c_str(), 1);
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(std::chrono::milliseconds(200));
  for (int i = 0; i < 100; ++i) {
    if (auto res = client.Get("/health"); res && res->status == 200) return true;
    int status = 0;
    // A child that has already ended is reaped here, and pid_ is cleared so that Kill and Stop
    // cannot signal a number the kernel may reuse.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The child may still be running; pid_ is kept so that Stop or the destructor ends it.
  return false;
}

void CollectorProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void CollectorProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace flycar::tools
