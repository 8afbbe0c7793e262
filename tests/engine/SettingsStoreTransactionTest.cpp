#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTransaction.h"
#include "support/FailingDisk.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

namespace fs = std::filesystem;
using Changes = std::vector<SettingsStore::Change>;

class SettingsStoreTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderr(false);
    Log::StartCapture();
  }
  void TearDown() override {
    Settings::Use(nullptr);
    Log::StopCapture();
  }
  test::TempDir dir;
};

// A purchase's worth of keys: the balance, a car lock and a string.
const Changes kBefore = {{"VireoTotal_Money", 2000}, {"CarLock1", 0}, {"LastPlayed", std::string("before")}};
const Changes kAfter = {{"VireoTotal_Money", 1500}, {"CarLock1", 1}, {"LastPlayed", std::string("after")}};

using Values = std::map<std::string, SettingsStore::Value, std::less<>>;

// "all before", "all after", or which key holds which.
std::string StateOf(const Values& values) {
  auto get = [&](const std::string& key) -> std::optional<SettingsStore::Value> {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<SettingsStore::Value>(it->second);
  };
  bool allBefore = true, allAfter = true;
  std::string mixed;
  for (std::size_t i = 0; i < kBefore.size(); ++i) {
    allBefore = allBefore && get(kBefore[i].key) == kBefore[i].value;
    allAfter = allAfter && get(kBefore[i].key) == kAfter[i].value;
    mixed += kBefore[i].key + (get(kBefore[i].key) == kAfter[i].value ? "=after " : "=before ");
  }
  return allBefore ? "all before" : allAfter ? "all after" : "partial: " + mixed;
}
std::string StateOf(const SettingsStore& s) { return StateOf(s.All()); }

// What the store's file holds now, read beside the open store as a second reader would.
std::string FileState(const fs::path& folder) {
  sqlite3* db = nullptr;
  Values values;
  if (sqlite3_open_v2((folder / SettingsStore::kFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The store's last good copy is taken by a connection of its own, which may hold the file a moment.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, int_value, text_value FROM settings", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (sqlite3_column_int(st, 1) == 0)
          values[key] = sqlite3_column_int(st, 2);
        else
          values[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return StateOf(values);
}

TEST_F(SettingsStoreTransactionTest, EveryKeyLandsTogetherAndSurvivesReopen) {
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    EXPECT_TRUE(s.Write(Changes{}));  // nothing to write is a success
    ASSERT_TRUE(s.Write(kBefore));
    ASSERT_TRUE(s.Write({{"VireoTotal_Money", 1}, {"CarLock1", 1}, {"VireoTotal_Money", 1500},
                         {"LastPlayed", std::string("after")}}));
    EXPECT_EQ(StateOf(s), "all after");  // a key named twice takes its last value
    EXPECT_TRUE(s.LastError().empty());
    EXPECT_FALSE(fs::exists(dir.path() / "settings.sqlite3-wal") &&
                 fs::file_size(dir.path() / "settings.sqlite3-wal") > 0)
        << "the commit is copied into the main file before Write returns";
  }
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  EXPECT_EQ(StateOf(s), "all after");
}

// The disk fills up (or one write fails) at each write point of a three-key write in turn: the
// write either lands whole or reports failure with every key as before, in this run and after
// reopening, and the store saves again once the disk has room.
TEST_F(SettingsStoreTransactionTest, AFailureAtAnyWritePointLeavesNoPartialState) {
  int failedWrites = 0;
  for (const bool diskFull : {true, false}) {
    for (int point = 1;; ++point) {
      SCOPED_TRACE((diskFull ? "disk full from write point " : "only write point ") + std::to_string(point));
      test::TempDir folder;
      test::FailingDisk disk;
      bool saved = false;
      {
        SettingsStore s;
        ASSERT_TRUE(s.Open(folder.path()));
        ASSERT_TRUE(s.Write(kBefore));
        if (diskFull)
          disk.FailFrom(point);
        else
          disk.FailOnce(point);
        saved = s.Write(kAfter);
        const int failures = disk.failures();
        disk.Disarm();
        if (failures == 0) {
          ASSERT_TRUE(saved);
          EXPECT_EQ(StateOf(s), "all after");
          break;  // past the last write point
        }
        EXPECT_EQ(StateOf(s), saved ? "all after" : "all before");
        EXPECT_EQ(FileState(folder.path()), saved ? "all after" : "all before");
        if (!saved) {
          ++failedWrites;
          EXPECT_FALSE(s.LastError().empty());
          EXPECT_TRUE(Log::Contains("none of them changed"));
          ASSERT_TRUE(s.Write(kAfter)) << "saves again once the disk has room: " << s.LastError();
          EXPECT_EQ(FileState(folder.path()), "all after");
        }
      }
      SettingsStore reopened;
      ASSERT_TRUE(reopened.Open(folder.path()));
      EXPECT_EQ(StateOf(reopened), "all after");
      EXPECT_FALSE(Log::Contains("is damaged"));
    }
  }
  EXPECT_GT(failedWrites, 4) << "the sweep reached the transaction's write points";
}

TEST_F(SettingsStoreTransactionTest, WithoutAnOpenStoreNothingIsSavedOrChanged) {
  const fs::path notAFolder = dir.path() / "file";
  std::ofstream(notAFolder) << "x";
  SettingsStore s;
  EXPECT_FALSE(s.Open(notAFolder));
  EXPECT_FALSE(s.Write(kAfter));
  EXPECT_EQ(s.All().size(), 0u);  // unlike a single write, nothing is kept for this run
  EXPECT_FALSE(s.LastError().empty());
}

TEST_F(SettingsStoreTransactionTest, FacadeSaysWhetherWritesWereSaved) {
  Settings::Use(nullptr);
  EXPECT_FALSE(Settings::SetInt("Mode", 1));
  EXPECT_FALSE(Settings::SetString("SceneName", "Main"));
  SettingsTransaction none;
  none.SetInt("VireoTotal_Money", 1);
  EXPECT_FALSE(none.Commit());
  EXPECT_TRUE(Log::Contains("no store open"));

  test::FailingDisk disk;  // under the store from its open on
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  Settings::Use(&s);
  EXPECT_TRUE(Settings::SetInt("Mode", 1));
  EXPECT_TRUE(Settings::SetString("SceneName", "Main"));
  SettingsTransaction tx;
  tx.SetInt("VireoTotal_Money", 1500).SetInt("CarLock1", 1).SetString("LastPlayed", "after");
  EXPECT_EQ(Settings::GetInt("CarLock1"), 0);  // nothing lands before Commit
  ASSERT_TRUE(tx.Commit());
  EXPECT_TRUE(tx.empty());
  EXPECT_EQ(StateOf(s), "all after");

  disk.FailFrom(1);
  EXPECT_FALSE(Settings::SetInt("Mode", 2));
  SettingsTransaction failing;
  failing.SetInt("VireoTotal_Money", 0).SetInt("CarLock2", 1);
  EXPECT_FALSE(failing.Commit());
  disk.Disarm();
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 1500);
  EXPECT_EQ(Settings::GetInt("CarLock2"), 0);
  s.Close();
}

// A child commits pairs that must agree (the balance falls by one as the counter rises by one)
// and is killed with SIGKILL at a varying moment: the store afterwards holds a whole pair, never
// half of one, and never less than the last acknowledged pair.
TEST_F(SettingsStoreTransactionTest, KillDuringTransactionsLeavesWholePairs) {
  for (int round = 0; round < 12; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      SettingsStore s;
      s.Open(dir.path());
      for (std::int32_t i = s.GetInt("Bought") + 1;; ++i) {
        if (!s.Write({{"Bought", i}, {"VireoTotal_Money", 100000 - i}})) _exit(3);
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
      }
    }
    close(fds[1]);
    std::int32_t acked = 0, value = 0;
    const int target = 3 + round * 5;
    while (acked < target && read(fds[0], &value, sizeof value) == sizeof value) acked = value;
    kill(pid, SIGKILL);
    while (read(fds[0], &value, sizeof value) == sizeof value) acked = value;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    const std::int32_t bought = s.GetInt("Bought");
    EXPECT_GE(bought, acked) << "round " << round;
    EXPECT_EQ(s.GetInt("VireoTotal_Money"), 100000 - bought) << "round " << round;
  }
}

}  // namespace
}  // namespace flycar
