#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace flycar::test {

// A local HTTPS collector on 127.0.0.1 with a self-signed certificate made when it starts.
// Records the body of every POST to /collect and answers with `status`.
class TestCollector {
 public:
  explicit TestCollector(const std::filesystem::path& folder);
  ~TestCollector();

  // The collector's address, "https://127.0.0.1:PORT/collect".
  std::string url() const;
  // The certificate file to trust for it.
  const std::filesystem::path& caFile() const { return certFile_; }
  // Bodies received so far.
  std::vector<std::string> bodies() const;
  // Status of the next answers.
  void SetStatus(int status);
  // Stops listening (later uploads find nothing there).
  void Stop();

 private:
  std::filesystem::path certFile_, keyFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
  int status_ = 200;
};

}  // namespace flycar::test
