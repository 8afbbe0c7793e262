/*
 * Tests the CSV reader alone, the sheet server inside the test process, and the server program as
 * a child process. The fixture makes a certificate, runs the server on a thread and points the
 * current deployment at its port, so the feed client and the catalogue sync make real HTTPS
 * requests. A test has its folder ready before it calls Serve. Teardown stops the server before
 * joining its thread, then resets the process-wide settings.
 */
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/Culture.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/services/TestServer.h"
#include "game/deployment/Deployment.h"
#include "game/designdata/API.h"
#include "game/designdata/GameURL.h"
#include "plugins/sheets/SheetsService.h"
#include "support/TestWorld.h"
#include "tools/sheet-server/Csv.h"
#include "tools/sheet-server/SheetServer.h"

namespace flycar {
namespace {

using tools::SheetServer;
using tools::SheetServerOptions;

// Binary mode keeps "\r\n" as written. The stream is a temporary, so the file is closed and
// complete when this returns.
void Write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(Csv, QuotingLineEndsAndLabels) {
  std::vector<tools::CsvRecord> records;
  std::string error;
  // The literal is split after the byte order mark because "\xBFa" would read the letter a as one
  // more hex digit. The input mixes both line ends, doubled quotes and a line break inside quotes.
  ASSERT_TRUE(tools::ReadCsv("\xEF\xBB\xBF" "a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",,x\n\nlast", records, error));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], (tools::CsvRecord{"a", "b,c", "say \"hi\""}));
  EXPECT_EQ(records[1], (tools::CsvRecord{"two\nlines", "", "x"}));
  // The blank line counts as a record with one empty field, so the records after it keep their row
  // numbers.
  EXPECT_EQ(records[2], (tools::CsvRecord{""}));
  EXPECT_EQ(records[3], (tools::CsvRecord{"last"}));
  EXPECT_FALSE(tools::ReadCsv("a,\"open\n", records, error));
  EXPECT_NE(error.find("never closed"), std::string::npos);
  // Text straight after a closing quote is an error too.
  EXPECT_FALSE(tools::ReadCsv("\"a\"b", records, error));
  EXPECT_EQ(tools::CellLabel(3, 2), "B3");
  // Columns count from 1 in letters without a zero: 27 is 1 * 26 + 1, so AA, and 702 is 26 * 26 +
  // 26, so ZZ, the last label with two letters.
  EXPECT_EQ(tools::CellLabel(10, 27), "AA10");
  EXPECT_EQ(tools::CellLabel(1, 702), "ZZ1");
}

// A sheet server over HTTPS in this process, read through the feed client and the sync.
class SheetServerTest : public test::WorldTest {
 protected:
  SheetServerTest() : certificate(test::TestCertificate::Make(dataDir.path())) {
    Culture::SetCurrent("en_US");
    Http::SetCaFile(certificate.cert);
  }
  // Stop has to come before join, since the thread stays in Run until then, and the thread has to
  // end before the server it uses is destroyed. The two checks cover a test that fails before
  // Serve has set them.
  ~SheetServerTest() override {
    if (server) server->Stop();
    if (thread.joinable()) thread.join();
    Deployment::Reset();
    Http::SetCaFile({});
    Culture::SetCurrent("");
  }

  void Serve(const std::filesystem::path& dir) {
    SheetServerOptions options;
    options.dir = dir;
    options.id = "sheet1";
    options.cert = certificate.cert;
    options.key = certificate.key;
    server = std::make_unique<SheetServer>(options);
    std::string error;
    // Bind runs here and not on the thread, so a failure is reported by the test and the port is
    // known when the deployment is filled in below.
    ASSERT_TRUE(server->Bind(error)) << error;
    thread = std::thread([this] { server->Run(); });
    Deployment deployment;
    deployment.feedHost = "127.0.0.1:" + std::to_string(server->port());
    Deployment::SetCurrent(deployment);
  }

  test::TestCertificate certificate;
  std::unique_ptr<SheetServer> server;
  std::thread thread;
};

TEST_F(SheetServerTest, PublishesCsvFilesAsWorksheetsInOrder) {
  const auto dir = dataDir.path() / "sheet";
  Write(dir / "Zeta.csv", "Name,Speed\nHopper,\"1,5\"\n,\n\"Glider\nMk2\",9\n");
  Write(dir / "Alpha.csv", "only header\n");
  Write(dir / "Beta.csv", "b\n");
  // The list mixes line ends and names a worksheet that has no file; the three entries expected
  // below show that such a name is passed over.
  Write(dir / "worksheets.txt", "Zeta\r\nMissing\nAlpha\n");
  Write(dir / "notes.txt", "not a worksheet");
  Serve(dir);

  auto service = sheets::SpreadsheetsService::Create("Test");
  const auto feed = service->QueryWorksheetFeed(server->origin() + "/feeds/worksheets/sheet1/public/full");
  ASSERT_EQ(feed.Count(), 3u);  // listed first, then the rest by name
  EXPECT_EQ(feed.entries[0].Title(), "Zeta");
  EXPECT_EQ(feed.entries[1].Title(), "Alpha");
  EXPECT_EQ(feed.entries[2].Title(), "Beta");

  const auto cells = feed.entries[0].QueryCells();
  ASSERT_EQ(cells.size(), 6u);  // the empty fields are unlisted cells
  // Cells run row by row: A1, B1, A2, B2, A4, B4. Index 3 is therefore B2, whose quoted comma
  // stays in the value.
  EXPECT_EQ(cells[3].title, "B2");
  EXPECT_EQ(cells[3].value, "1,5");
  // The record of empty fields still takes row 3, while the line break inside the quotes adds no
  // row, so Glider is in row 4.
  EXPECT_EQ(cells[4].title, "A4");
  EXPECT_EQ(cells[4].row, 4u);
  EXPECT_EQ(cells[4].value, "Glider\nMk2");

  EXPECT_THROW(service->QueryWorksheetFeed(server->origin() + "/feeds/worksheets/other/public/full"),
               sheets::SheetsError);  // another id is not published
}

TEST_F(SheetServerTest, TheDemoFolderFillsTheCatalogue) {
  Serve(std::filesystem::path(FLYCAR_SOURCE_DIR) / "content/demo");
  // Serve sets the feed host alone. The catalogue and promotion settings are added to a copy,
  // which then has to be made current again to take effect.
  Deployment deployment = Deployment::Current();
  deployment.catalogueSpreadsheetId = "sheet1";
  deployment.promotionHost = deployment.feedHost;
  deployment.promotionSpreadsheetId = "sheet1";
  Deployment::SetCurrent(deployment);

  GameURL catalogue;
  catalogue.spreadsheetId = "sheet1";
  API::Sync(catalogue);
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  ASSERT_EQ(catalogue.gameName.size(), 5u);  // this game itself is left out
  EXPECT_EQ(catalogue.gameName.front(), "Monster Truck Canyon");
  EXPECT_EQ(catalogue.gameName.back(), "Drift Harbour");
  for (const std::string& url : catalogue.gameURL) EXPECT_NE(url, Deployment::Current().applink());

  // Its posters and the promotion record are served too.
  const HttpResponse poster = Http::GetBlocking(catalogue.gameImageURL[0], HttpOptions{.decodePicture = true});
  ASSERT_TRUE(poster.error.empty()) << poster.error;
  ASSERT_NE(poster.picture, nullptr);
  EXPECT_EQ(poster.picture->width, 512);
  const HttpResponse promotion = Http::GetBlocking(Deployment::Current().PromotionUrl());
  ASSERT_TRUE(promotion.error.empty()) << promotion.error;
  // A result of 0 means the body begins with a poster address on this server.
  EXPECT_EQ(promotion.body.find(server->origin() + "/files/posters/"), 0u);
  EXPECT_NE(promotion.body.find(",Flycar Racer"), std::string::npos);
}

TEST_F(SheetServerTest, BrokenCsvAndEscapesFromTheFolderFail) {
  const auto dir = dataDir.path() / "broken";
  // The quote stays open to the end of the file, so the worksheet cannot be read; the sync meets
  // this as HTTP status 500 and logs one failure.
  Write(dir / "PlayStore.csv", "Game Name\n\"never closed\n");
  Write(dir / "files" / "a.txt", "a");
  Serve(dir);
  GameURL catalogue;
  catalogue.spreadsheetId = "sheet1";
  API::Sync(catalogue);
  EXPECT_EQ(Log::Count(API::kFailure), 1);
  EXPECT_TRUE(Log::Contains("HTTP status 500"));
  // This request proves that the files route works, so the 404 answers below come from the path
  // leaving the folder, written plainly and percent-encoded.
  EXPECT_EQ(Http::GetBlocking(server->origin() + "/files/a.txt").body, "a");
  EXPECT_EQ(Http::GetBlocking(server->origin() + "/files/../PlayStore.csv").status, 404);
  EXPECT_EQ(Http::GetBlocking(server->origin() + "/files/%2e%2e/PlayStore.csv").status, 404);
}

TEST(SheetServerProgram, PrintsItsAddressAndStopsOnSignal) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    const std::string dir = std::string(FLYCAR_SOURCE_DIR) + "/content/demo";
    // Port 0 leaves the choice to the kernel, so the test can learn the address only from the
    // printed line.
    execl(SHEET_SERVER_PROGRAM, "sheet-server", "--dir", dir.c_str(), "--port", "0", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers it
    // inherited from the test program.
    _exit(127);
  }
  // With the parent's write end closed, fgets sees end of file if the child dies before printing,
  // instead of waiting forever.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
  const std::string first(line);
  EXPECT_NE(first.find("/feeds/worksheets/demo/public/full"), std::string::npos) << first;
  const auto start = first.find("http://");
  ASSERT_NE(start, std::string::npos);
  const std::string feed = first.substr(start, first.find_last_not_of("\n") + 1 - start);
  const HttpResponse response = Http::GetBlocking(feed);
  EXPECT_EQ(response.status, 200) << response.error;
  EXPECT_NE(response.body.find("<title>PlayStore</title>"), std::string::npos);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  fclose(lines);
  // A process killed by the signal would not count as exited, so this shows that the program
  // handles SIGTERM and ends by itself.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SheetServerProgram, RefusesABadFolder) {
  const std::string command = std::string(SHEET_SERVER_PROGRAM) + " --dir /nonexistent/folder >/dev/null 2>&1";
  // The shell passes on the program's exit code. A program it could not find would give 127, so 2
  // is the server's own refusal.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace flycar
