#pragma once
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace flycar::tools {

// A ClickHouse server of its own for tests and benchmarks: Debian's clickhouse-server started on
// free ports with its data in a given folder, stopped with the object.
class LocalClickHouse {
 public:
  static constexpr const char* kProgram = "/usr/sbin/clickhouse-server";

  // Whether the server program is installed.
  static bool Installed();

  explicit LocalClickHouse(std::filesystem::path folder);
  ~LocalClickHouse();
  LocalClickHouse(const LocalClickHouse&) = delete;
  LocalClickHouse& operator=(const LocalClickHouse&) = delete;

  // Starts it and waits until it answers; false with the reason when it does not.
  bool Start(std::string& error);
  // Its HTTP address, "http://127.0.0.1:PORT".
  std::string url() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

 private:
  std::filesystem::path folder_;
  int httpPort_ = 0;
  pid_t pid_ = -1;
};

}  // namespace flycar::tools
