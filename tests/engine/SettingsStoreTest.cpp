#include <csignal>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderr(false);
    Log::StartCapture();
  }
  void TearDown() override { Log::StopCapture(); }
  test::TempDir dir;
};

TEST_F(SettingsStoreTest, AbsentKeysReadAsZeroOrEmptyAndTypesDoNotMix) {
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  EXPECT_EQ(s.GetInt("VireoTotal_Money"), 0);
  EXPECT_EQ(s.GetString("SceneName"), "");
  s.SetInt("Mode", 2);
  EXPECT_EQ(s.GetString("Mode"), "");  // an int key reads as absent through strings
  s.SetString("SceneName", "Main");
  EXPECT_EQ(s.GetInt("SceneName"), 0);
  s.SetInt("Extreme", std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(s.GetInt("Extreme"), std::numeric_limits<std::int32_t>::min());
}

TEST_F(SettingsStoreTest, ValuesPersistAcrossReopen) {
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    s.SetInt("CarLock1", 1);
    s.SetString("LastPlayed", "12/23/2026");
    s.SetInt("CarLock1", 1);
    s.SetString("näme ✈", "välue\nwith newline");
  }
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  EXPECT_EQ(s.GetInt("CarLock1"), 1);
  EXPECT_EQ(s.GetString("LastPlayed"), "12/23/2026");
  EXPECT_EQ(s.GetString("näme ✈"), "välue\nwith newline");
  EXPECT_EQ(s.All().size(), 3u);
}

TEST_F(SettingsStoreTest, GarbageFileIsMovedAsideAndTheLastGoodCopyRestored) {
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    s.SetInt("VireoTotal_Money", 750);
  }
  {
    SettingsStore s;  // a clean open takes the last good copy
    ASSERT_TRUE(s.Open(dir.path()));
  }
  const fs::path file = dir.path() / SettingsStore::kFileName;
  fs::remove(dir.path() / "settings.sqlite3-wal");
  fs::remove(dir.path() / "settings.sqlite3-shm");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "this is not a database, just some damaged bytes \x01\x02\x03";
  }
  SettingsStore s;
  EXPECT_TRUE(s.Open(dir.path()));
  EXPECT_EQ(s.GetInt("VireoTotal_Money"), 750);
  EXPECT_TRUE(Log::Contains("is damaged"));
  EXPECT_TRUE(Log::Contains("restored the last good copy"));
  int asides = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) ++asides;
  EXPECT_GE(asides, 1);
  s.SetInt("VireoTotal_Money", 751);  // and the store goes on working
  EXPECT_EQ(s.GetInt("VireoTotal_Money"), 751);
}

TEST_F(SettingsStoreTest, DamagedFileWithoutBackupStartsEmptyAndSaysSo) {
  {
    std::ofstream out(dir.path() / SettingsStore::kFileName, std::ios::binary);
    out << std::string(4096, '\x7f');
  }
  SettingsStore s;
  EXPECT_TRUE(s.Open(dir.path()));
  EXPECT_TRUE(s.All().empty());
  EXPECT_TRUE(Log::Contains("no last good copy"));
}

// A child process writes in a loop and reports each acknowledged write on a pipe; it is killed
// with SIGKILL at a varying moment. Every acknowledged write must be in the file afterwards.
TEST_F(SettingsStoreTest, KillDuringWritesLosesNoAcknowledgedWrite) {
  for (int round = 0; round < 12; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      SettingsStore s;
      s.Open(dir.path());
      for (std::int32_t i = 1;; ++i) {
        s.SetInt("VireoTotal_Money", i);
        s.SetString("LastPlayed", std::to_string(i));
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
      }
    }
    close(fds[1]);
    std::int32_t acked = 0, value = 0;
    const int target = 5 + round * 7;
    while (acked < target && read(fds[0], &value, sizeof value) == sizeof value) acked = value;
    kill(pid, SIGKILL);
    while (read(fds[0], &value, sizeof value) == sizeof value) acked = value;  // drain late acks
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    EXPECT_GE(s.GetInt("VireoTotal_Money"), acked) << "round " << round;
    EXPECT_GE(std::stoi(s.GetString("LastPlayed")), acked) << "round " << round;
    EXPECT_FALSE(Log::Contains("damaged")) << "round " << round;
  }
}

TEST_F(SettingsStoreTest, StaticFacadeWithoutStoreReadsDefaultsAndLogsDroppedWrites) {
  Settings::Use(nullptr);
  EXPECT_EQ(Settings::GetInt("Mode"), 0);
  Settings::SetInt("Mode", 1);
  EXPECT_TRUE(Log::Contains("no store open"));
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  Settings::Use(&s);
  Settings::SetInt("Mode", 1);
  EXPECT_EQ(s.GetInt("Mode"), 1);
  Settings::Use(nullptr);
}

}  // namespace
}  // namespace flycar
