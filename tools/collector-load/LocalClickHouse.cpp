/*
 * Runs a private clickhouse-server whose settings, data and log live in one folder. Start writes
 * the configuration, forks the server and polls /ping until it answers; the destructor ends it.
 * pid_ links the two: it is above zero only while a child is left to stop and reap.
 */
#include "tools/collector-load/LocalClickHouse.h"

#include "tools/collector-load/CollectorProcess.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB (its flags name the TLS build of cpp-httplib)"
#endif
#include <httplib.h>

namespace flycar::tools {
bool LocalClickHouse::Installed() { return ::access(kProgram, X_OK) == 0; }

LocalClickHouse::LocalClickHouse(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Waits for the server to end, so it no longer uses the folder once this object is gone.
LocalClickHouse::~LocalClickHouse() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool LocalClickHouse::Start(std::string& error) {
  std::filesystem::create_directories(folder_ / "data");
  // Chosen before the configuration is written, because the file and the polling below have to
  // name the same port.
  httpPort_ = FreeLocalPort();
  const std::string dir = folder_.string();
  std::ofstream(folder_ / "users.xml") << R"(<?xml version="1.0"?>
<yandex>
  <profiles><default></default></profiles>
  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>
    <profile>default</profile><quota>default</quota></default></users>
  <quotas><default></default></quotas>
</yandex>
)";
  // Both files are written through temporaries that close at the end of their statement, so they
  // are complete before the fork.
  std::ofstream(folder_ / "config.xml") << "<?xml version=\"1.0\"?>\n<yandex>\n"
      << "  <logger><level>warning</level><console>1</console></logger>\n"
      << "  <listen_host>127.0.0.1</listen_host>\n"
      << "  <http_port>" << httpPort_ << "</http_port>\n  <tcp_port>" << FreeLocalPort() << "</tcp_port>\n"
      << "  <path>" << dir << "/data/</path>\n  <tmp_path>" << dir << "/tmp/</tmp_path>\n"
      << "  <user_files_path>" << dir << "/user_files/</user_files_path>\n"
      << "  <format_schema_path>" << dir << "/format_schemas/</format_schema_path>\n"
      << "  <users_config>" << dir << "/users.xml</users_config>\n"
      << "  <default_profile>default</default_profile><default_database>default</default_database>\n"
      << "  <mark_cache_size>536870912</mark_cache_size><max_concurrent_queries>100</max_concurrent_queries>\n"
      << "</yandex>\n";
  const std::string config = "--config-file=" + dir + "/config.xml";
  const std::string log = dir + "/server.log";
  pid_ = ::fork();
  if (pid_ == 0) {
    // The configuration logs to the console, so both output streams go to this file, which is
    // emptied at each start.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(kProgram, kProgram, config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  httplib::Client client("127.0.0.1", httpPort_);
  client.set_connection_timeout(std::chrono::milliseconds(200));
  // 200 tries with pauses of 50 ms make the 10 s named in the error below, when each try fails at
  // once.
  for (int i = 0; i < 200; ++i) {
    if (auto res = client.Get("/ping"); res && res->status == 200) return true;
    // Also catches a program that could not be executed, as the child then exits with 127.
    // Clearing pid_ keeps the destructor from signalling a process already reaped.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      error = "clickhouse-server ended at start; see " + log;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // pid_ stays set here, so the destructor still stops a server that is merely slow.
  error = "clickhouse-server did not answer within 10 s; see " + log;
  return false;
}

}  // namespace flycar::tools
