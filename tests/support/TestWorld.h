#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/Time.h"
#include "engine/World.h"

namespace flycar::test {

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fresh headless world per test: temp data directory with an open settings store, network
// reachable, fixed random seed, log captured (and kept off stderr), opened addresses recorded.
class WorldTest : public ::testing::Test {
 protected:
  WorldTest();
  ~WorldTest() override;

  // Steps frames of a fixed duration.
  void Frames(int n, float dt = 1.0f / 60.0f) { world->StepFrames(n, dt); }
  // Steps until that much game time has passed.
  void Seconds(double s, float dt = 1.0f / 60.0f) { world->StepSeconds(s, dt); }

  TempDir dataDir;
  SettingsStore store;
  std::unique_ptr<World> world;
};

}  // namespace flycar::test
