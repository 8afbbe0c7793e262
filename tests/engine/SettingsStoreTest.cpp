#include <csignal>
#include <fstream>
#include <string>

#include <sqlite3.h>
#include <sys/stat.h>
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

// Counts the moved-aside copies of the store file (not their -wal and -shm companions).
int DamagedCopies(const fs::path& folder) {
  int copies = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".damaged-") != std::string::npos && !name.ends_with("-wal") && !name.ends_with("-shm")) ++copies;
  }
  return copies;
}

// Keeps a value, then takes the last good copy at a clean open.
void SaveWithBackup(const fs::path& folder, std::int32_t money) {
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(folder));
    ASSERT_TRUE(s.SetInt("VireoTotal_Money", money));
  }
  SettingsStore s;
  ASSERT_TRUE(s.Open(folder));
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
  s.Close();
  // A second damage within the same second keeps its own copy beside the first.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "damaged again \x01\x02\x03";
  SettingsStore again;
  EXPECT_TRUE(again.Open(dir.path()));
  EXPECT_EQ(DamagedCopies(dir.path()), 2);
}

TEST_F(SettingsStoreTest, AStoreWithoutItsTableIsDamageWhenTheLastGoodCopyHoldsValues) {
  const fs::path file = dir.path() / SettingsStore::kFileName;
  struct Case {
    const char* name;
    void (*damage)(const fs::path&);
  };
  const Case cases[] = {
      {"zero bytes", [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc); }},
      {"another table only",
       [](const fs::path& f) {
         fs::remove(f);
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::ClearCapture();
    SaveWithBackup(dir.path(), 750 + round);
    fs::remove(dir.path() / "settings.sqlite3-wal");
    fs::remove(dir.path() / "settings.sqlite3-shm");
    c.damage(file);
    {
      SettingsStore s;
      ASSERT_TRUE(s.Open(dir.path()));
      EXPECT_EQ(s.GetInt("VireoTotal_Money"), 750 + round);
      EXPECT_TRUE(Log::Contains("is damaged"));
      EXPECT_TRUE(Log::Contains("restored the last good copy"));
    }
    EXPECT_EQ(DamagedCopies(dir.path()), round + 1);  // each damage keeps its own copy
    SettingsStore again;  // the restored value stays, and so does the last good copy
    ASSERT_TRUE(again.Open(dir.path()));
    EXPECT_EQ(again.GetInt("VireoTotal_Money"), 750 + round);
    ++round;
  }
  // Without a last good copy a zero-byte file is simply a new, empty store.
  test::TempDir fresh;
  std::ofstream(fresh.path() / SettingsStore::kFileName, std::ios::binary);
  Log::ClearCapture();
  SettingsStore s;
  ASSERT_TRUE(s.Open(fresh.path()));
  EXPECT_TRUE(s.All().empty());
  EXPECT_FALSE(Log::Contains("damaged"));
}

TEST_F(SettingsStoreTest, RowsOutOfKeyOrderAreDamageAndWritesSurviveReopening) {
  // A file whose rows are out of key order and hold a missing type: a quick check passes it, and
  // a value written into it then reads back as 0 after reopening.
  fs::copy_file(fs::path(FLYCAR_SOURCE_DIR) / "tests/fixtures/settings/rows-out-of-key-order.sqlite3",
                dir.path() / SettingsStore::kFileName);
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    EXPECT_TRUE(Log::Contains("is damaged"));
    ASSERT_TRUE(s.SetInt("VireoTotal_Money", 12345));
  }
  SettingsStore again;
  ASSERT_TRUE(again.Open(dir.path()));
  EXPECT_EQ(again.GetInt("VireoTotal_Money"), 12345);
}

TEST_F(SettingsStoreTest, AFileSqliteMayReadButNotWriteIsDamage) {
  // Its header names a file format too new to write: it opened, and then every write failed.
  SaveWithBackup(dir.path(), 640);
  fs::remove(dir.path() / SettingsStore::kFileName);
  fs::copy_file(fs::path(FLYCAR_SOURCE_DIR) / "tests/fixtures/settings/format-too-new-to-write.sqlite3",
                dir.path() / SettingsStore::kFileName);
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    EXPECT_TRUE(Log::Contains("format cannot be written"));
    EXPECT_EQ(s.GetInt("VireoTotal_Money"), 640);  // the last good copy
    ASSERT_TRUE(s.SetInt("VireoTotal_Money", 12345)) << s.LastError();
  }
  SettingsStore again;
  ASSERT_TRUE(again.Open(dir.path()));
  EXPECT_EQ(again.GetInt("VireoTotal_Money"), 12345);
}

TEST_F(SettingsStoreTest, TheLastGoodCopyIsNeverReplacedByAStoreHoldingLess) {
  SaveWithBackup(dir.path(), 900);
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    ASSERT_TRUE(s.SetInt("CarLock1", 1));
  }
  SaveWithBackup(dir.path(), 900);  // the copy now holds both keys
  {
    // The store loses a key behind the game's back; opening it must not shrink the copy.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / SettingsStore::kFileName).c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DELETE FROM settings WHERE key = 'CarLock1'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
  }  // the copy is looked at while the store is open, and by the time it closes
  EXPECT_TRUE(Log::Contains("the copy is kept"));
  SettingsStore copy;
  fs::create_directories(dir.path() / "copy");
  fs::copy_file(dir.path() / SettingsStore::kBackupName, dir.path() / "copy" / SettingsStore::kFileName);
  ASSERT_TRUE(copy.Open(dir.path() / "copy"));
  EXPECT_EQ(copy.GetInt("CarLock1"), 1);
  EXPECT_EQ(copy.GetInt("VireoTotal_Money"), 900);
}

// The file's identity: the last good copy is written under another name and renamed over the
// old one, so a copy written anew is another file.
ino_t FileId(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(SettingsStoreTest, TheLastGoodCopyFollowsChangesAndWritesDuringItAreKept) {
  const fs::path backup = dir.path() / SettingsStore::kBackupName;
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    // Written while the copy is being taken: each is saved, and the copy is a whole state.
    for (std::int32_t i = 1; i <= 30; ++i) ASSERT_TRUE(s.SetInt("VireoTotal_Money", i)) << s.LastError();
    ASSERT_TRUE(s.SetString("LastPlayed", "12/24/2026"));
  }
  EXPECT_FALSE(Log::Contains("write-ahead log only"));
  {
    SettingsStore s;  // a clean open after those writes takes them into the copy
    ASSERT_TRUE(s.Open(dir.path()));
    EXPECT_EQ(s.GetInt("VireoTotal_Money"), 30);
  }
  const ino_t taken = FileId(backup);
  ASSERT_NE(taken, 0u);
  {
    SettingsStore s;  // nothing changed since: the copy is left as it is
    ASSERT_TRUE(s.Open(dir.path()));
  }
  EXPECT_EQ(FileId(backup), taken);
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
    ASSERT_TRUE(s.SetInt("VireoTotal_Money", 31));  // same keys, another value
  }
  {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.path()));
  }
  EXPECT_NE(FileId(backup), taken);
  EXPECT_FALSE(fs::exists(dir.path() / (std::string(SettingsStore::kBackupName) + ".tmp")));
  // The copy holds the newest value: a damaged store comes back with it.
  fs::remove(dir.path() / "settings.sqlite3-wal");
  fs::remove(dir.path() / "settings.sqlite3-shm");
  std::ofstream(dir.path() / SettingsStore::kFileName, std::ios::binary | std::ios::trunc) << "damaged \x01\x02";
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  EXPECT_TRUE(Log::Contains("restored the last good copy"));
  EXPECT_EQ(s.GetInt("VireoTotal_Money"), 31);
  EXPECT_EQ(s.GetString("LastPlayed"), "12/24/2026");
}

TEST_F(SettingsStoreTest, ADamagedWriteAheadLogLosesNoAcknowledgedWrite) {
  SettingsStore s;
  ASSERT_TRUE(s.Open(dir.path()));
  for (std::int32_t i = 1; i <= 20; ++i) ASSERT_TRUE(s.SetInt("VireoTotal_Money", i));
  ASSERT_TRUE(s.SetString("LastPlayed", "12/23/2026"));
  // The files as a power cut would leave them while the game runs, with every byte of the log
  // past its header damaged.
  const fs::path crash = dir.path() / "crash";
  fs::create_directories(crash);
  fs::copy_file(dir.path() / SettingsStore::kFileName, crash / SettingsStore::kFileName);
  std::string wal;
  if (std::ifstream in(dir.path() / "settings.sqlite3-wal", std::ios::binary); in)
    wal.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  for (std::size_t i = 32; i < wal.size(); ++i) wal[i] = static_cast<char>(wal[i] ^ 0x5A);
  std::ofstream(crash / "settings.sqlite3-wal", std::ios::binary) << wal;

  SettingsStore after;
  ASSERT_TRUE(after.Open(crash));
  EXPECT_EQ(after.GetInt("VireoTotal_Money"), 20);
  EXPECT_EQ(after.GetString("LastPlayed"), "12/23/2026");
}

TEST_F(SettingsStoreTest, AWriteThatIsNotSavedSaysSo) {
  const fs::path notAFolder = dir.path() / "file";
  std::ofstream(notAFolder) << "x";
  SettingsStore s;
  EXPECT_FALSE(s.Open(notAFolder));
  EXPECT_FALSE(s.SetInt("VireoTotal_Money", 5));
  EXPECT_FALSE(s.LastError().empty());
  EXPECT_EQ(s.GetInt("VireoTotal_Money"), 5);  // kept for this run
  SettingsStore good;
  ASSERT_TRUE(good.Open(dir.path()));
  EXPECT_TRUE(good.SetString("SceneName", "Main"));
  EXPECT_TRUE(good.LastError().empty());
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
