#pragma once
#include <deque>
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
// Records the body of every POST to /collect that it accepts and answers with `status` (bodies
// answered otherwise are not recorded, except under SetStatus, as a collector that stored them).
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
  // Answers the next requests with these statuses, one each, before `status` again.
  void AnswerNext(std::vector<int> statuses);
  // Answers 400 to every body holding the marker.
  void RefuseBodiesContaining(std::string marker);
  // The client port of every request, in order (one port: one connection).
  std::vector<int> ports() const;
  // Stops listening (later uploads find nothing there).
  void Stop();

 private:
  std::filesystem::path certFile_, keyFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::vector<int> ports_;
  std::deque<int> next_;
  std::string refuseMarker_;
  int status_ = 200;
};

}  // namespace flycar::test
