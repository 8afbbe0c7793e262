#include "support/TestWorld.h"

#include <atomic>
#include <random>

#include <unistd.h>

#include "engine/Paths.h"

namespace flycar::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("flycar-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

WorldTest::WorldTest() {
  Log::SetStderr(std::getenv("FLYCAR_TEST_LOG") != nullptr);
  Log::StartCapture();
  Paths::SetDataDir(dataDir.path());
  store.Open(dataDir.path());
  Settings::Use(&store);
  Random::Seed(1);
  Application::SetRecordOnly(true);
  Application::ClearOpenedUrls();
  Application::SetReachabilityOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  world = std::make_unique<World>();
}

WorldTest::~WorldTest() {
  world.reset();
  Settings::Use(nullptr);
  Application::SetReachabilityOverride(std::nullopt);
  Log::StopCapture();
}

}  // namespace flycar::test
