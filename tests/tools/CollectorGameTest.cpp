#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "engine/services/TestServer.h"
#include "support/TestWorld.h"
#include "tools/collector/Collector.h"
#include "tools/collector/SqliteSink.h"
#include "tools/sheet-server/SheetServer.h"

namespace flycar {
namespace {

// The names and numbers of the events stored, read from the collector's file.
std::vector<std::pair<std::int64_t, std::string>> StoredLines(const std::filesystem::path& db) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  sqlite3* handle = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(handle, "SELECT seq, name FROM events ORDER BY seq", -1, &s, nullptr) == SQLITE_OK)
    while (sqlite3_step(s) == SQLITE_ROW)
      out.emplace_back(sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  sqlite3_finalize(s);
  sqlite3_close(handle);
  return out;
}

// The game from launch against the collector, with the player's consent: it plays a level,
// pauses, goes home and quits; the next start uploads what the first left. Every line of the
// first run is stored once, none is set aside, and the run's moments are among them.
TEST(CollectorGame, TheGamesUploadDeliversEveryLineOnce) {
  test::TempDir dir;
  const test::TestCertificate certificate = test::TestCertificate::Make(dir.path());
  std::string error;
  auto sink = tools::SqliteSink::Open(dir.path() / "events.sqlite3", error);
  ASSERT_TRUE(sink) << error;
  tools::CollectorOptions options;
  options.token = "game-token";
  options.cert = certificate.cert;
  options.key = certificate.key;
  tools::Collector collector(options, *sink);
  ASSERT_TRUE(collector.Bind(error)) << error;
  std::thread collecting([&] { collector.Run(); });
  tools::SheetServerOptions sheets;
  sheets.dir = std::string(FLYCAR_SOURCE_DIR) + "/content/demo";
  tools::SheetServer server(sheets);
  ASSERT_TRUE(server.Bind(error)) << error;
  std::thread serving([&] { server.Run(); });
  struct Stop {
    tools::Collector& collector;
    tools::SheetServer& server;
    std::thread& a;
    std::thread& b;
    ~Stop() {
      collector.Stop();
      server.Stop();
      a.join();
      b.join();
    }
  } stop{collector, server, collecting, serving};

  const auto data = dir.path() / "game";
  const auto deployment = dir.path() / "deployment.toml";
  std::ofstream(deployment) << "feedHost = \"" << server.origin() << "\"\ncatalogueSpreadsheetId = \"demo\"\n"
                            << "analyticsCollector = \"" << collector.eventsUrl() << "\"\n"
                            << "analyticsToken = \"game-token\"\ncaFile = \"" << certificate.cert.string() << "\"\n";
  // Under the leak checker, libcurl's and OpenSSL's TLS state from an upload is reported at the
  // game's exit (allocated inside curl_easy_perform); leaks of the game's own code still count.
  const auto suppressions = dir.path() / "lsan.supp";
  std::ofstream(suppressions) << "leak:libcurl.so\nleak:curl_easy_perform\nleak:libcrypto.so\n";
  const std::string exe = "LSAN_OPTIONS=suppressions='" + suppressions.string() + "' '" + FLYCAR_EXE + "' ";
  const std::string common = " --data-dir '" + data.string() + "' --deployment '" + deployment.string() + "'";
  for (const char* setting : {"FirstTimeInstall 123456", "CarLock0 1", "ShareStatistics 1"})
    ASSERT_EQ(std::system((exe + "settings set " + setting + common + " >/dev/null").c_str()), 0);
  const auto script = dir.path() / "play.txt";
  std::ofstream(script) << "wait 2.6\nclick BT_Play_Click\nwait 0.2\nclick Choose_Car_Next_Click\nwait 0.5\n"
                           "click ModeClick1\nwait 1.5\nhold Up 7\nclick pauseClick\nwait 0.2\nclick resumeClick\n"
                           "wait 0.5\nclick pauseClick\nwait 0.2\nclick homeClick\nwait 3.5\nclick AdClose\n"
                           "wait 0.5\nclick BT_Sound_Click\nwait 1\nquit\n";
  ASSERT_EQ(std::system((exe + "--headless --realtime" + common + " --script '" + script.string() + "' 2>/dev/null")
                            .c_str()),
            0);
  // The first run's last number: its last line, still on disk unless it was delivered already.
  std::int64_t lastOfFirstRun = 0;
  {
    std::ifstream in(data / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) lastOfFirstRun = nlohmann::json::parse(line)["seq"];
  }
  // The second start sends what the first could not before it quit.
  ASSERT_EQ(std::system((exe + "--headless --realtime --frames 900" + common + " 2>/dev/null").c_str()), 0);

  const auto stored = StoredLines(dir.path() / "events.sqlite3");
  std::set<std::string> names;
  std::int64_t firstRun = 0;  // lines of the first run: numbers 1, 2, ... below the second's block
  for (const auto& [seq, name] : stored)
    if (seq < 1000) {
      ++firstRun;
      names.insert(name);
      EXPECT_EQ(seq, firstRun) << "a line of the first run is missing before number " << seq;
    }
  std::string received;
  for (const auto& [seq, name] : stored) received += std::to_string(seq) + " " + name + ", ";
  EXPECT_GT(firstRun, 20) << received;
  if (lastOfFirstRun > 0) {
    EXPECT_EQ(firstRun, lastOfFirstRun) << "the first run's last lines never arrived";
  }
  EXPECT_EQ(sink->CountRejected(error), 0);
  for (const char* moment : {"app_open", "install_day", "design_data_sync", "menu_shown", "screen_button_tap",
                             "level_start", "Pause_Panel_Resume", "Pause_Panel_Home", "ad_request",
                             "Setting_Volume"})
    EXPECT_TRUE(names.count(moment)) << moment << " was not received; stored: " << received;
}

}  // namespace
}  // namespace flycar
