/*
 * Runs API::Sync against a local HTTPS server and checks what reaches the Parse hook, what is
 * logged and how many requests were made. The fixture registers one spreadsheet id per situation,
 * starts the server and then makes it the current deployment's feed host, so a test mostly just
 * picks an id. A sync reads the worksheet feed, then the cell feeds it links to, builds the sheets
 * and calls Parse once; most failures end before that call. The last tests leave Sync aside and
 * use GameURL to pick a random game and load its poster, a routine that advances only while frames
 * run.
 */
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Culture.h"
#include "engine/Http.h"
#include "engine/HttpSystem.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/services/TestServer.h"
#include "game/deployment/Deployment.h"
#include "game/designdata/API.h"
#include "game/designdata/GameURL.h"
#include "plugins/sheets/FeedWriter.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using sheets::Cell;
using sheets::CellEntry;

// A Worksheet that records what its hook received.
struct Recorder : Worksheet {
  using Worksheet::Parse;
  // Zero after a sync means that it failed before the hook, so no partial data was handed over.
  int calls = 0;
  std::map<std::string, std::size_t> rowsByTitle;  // title → number of rows
  // size() counts the rows that iteration visits: neither the header nor rows without text are
  // included.
  void Parse(SheetMap& sheets) override {
    ++calls;
    for (const auto& [title, sheet] : sheets) rowsByTitle[title] = sheet->size();
  }
};

// Builds well-formed XML with depth elements nested inside the feed element, so that only the
// nesting can be the reason for a refusal.
std::string Nested(int depth) {
  std::string doc = "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:fc=\"urn:flycar:sheets:1\">";
  for (int i = 0; i < depth; ++i) doc += "<x>";
  for (int i = 0; i < depth; ++i) doc += "</x>";
  return doc + "</feed>";
}

// Each entity repeats the one before it: lol1 stands for 8 copies of the text, lol2 for 64 and
// lol3 for 384. The sync is expected to stop at the DOCTYPE, before any of this is expanded.
const char* kBillionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;"><!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:fc="urn:flycar:sheets:1"><entry><title>A1</title><fc:cell row="1" col="1"/><content>&lol3;</content></entry></feed>)";

// The catalogue worksheet: this game, two others (one continued by an extra row), this game again.
std::vector<CellEntry> PlayStoreCells(const std::string& own) {
  // Row 4 has no game name, which makes it a continuation of Truck Canyon. The 17 cells listed
  // here are also what the cell limit test counts.
  return {Cell(1, 1, "Game Name"), Cell(1, 2, "Game URL"), Cell(1, 3, "Poster URL"),
          Cell(2, 1, "Flycar City"), Cell(2, 2, own), Cell(2, 3, "https://p/self.png"),
          Cell(3, 1, "Truck Canyon"), Cell(3, 2, "https://store/truck"), Cell(3, 3, "https://p/truck.png"),
          Cell(4, 2, "https://store/ignored"), Cell(4, 3, "ignored.png"),
          Cell(5, 1, "Bus Parking"), Cell(5, 2, "https://store/bus"), Cell(5, 3, "https://p/bus.png"),
          Cell(6, 1, "Flycar City Again"), Cell(6, 2, own), Cell(6, 3, "https://p/again.png")};
}

// Serves a spreadsheet over HTTPS on 127.0.0.1; each spreadsheet id shows one situation.
class SyncTest : public test::WorldTest {
 protected:
  // The server keeps a pointer to the certificate, so certificate must be declared before server:
  // members are built in that order and destroyed in reverse.
  SyncTest() : certificate(test::TestCertificate::Make(dataDir.path())), server(&certificate) {
    Culture::SetCurrent("en_US");
    world->AddSystem<HttpSystem>();
    auto& r = server.routes();
    // Registers a worksheet feed for one id, given as pairs of title and path. The handler holds
    // its own copy of the pairs because it runs long after this constructor has returned.
    auto feed = [this](const std::string& id, std::vector<std::pair<std::string, std::string>> sheets) {
      server.routes().Get("/feeds/worksheets/" + id + "/public/full",
                          [this, sheets](const httplib::Request&, httplib::Response& res) {
                            ++requests;
                            std::vector<std::pair<std::string, std::string>> linked;
                            // Full addresses are made when a request arrives, since the routes are
                            // registered before the server starts.
                            for (const auto& [title, path] : sheets) linked.emplace_back(title, server.url(path));
                            res.set_content(sheets::WriteWorksheetFeed(linked), "application/atom+xml");
                          });
    };
    // Registers a fixed body for one path. Several worksheets may link to the same path, and each
    // download still counts as a request.
    auto cells = [this](const std::string& path, std::string body) {
      server.routes().Get(path, [this, body](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(body, "application/atom+xml");
      });
    };
    // Read before the deployment is replaced below. That one changes only the feed host and the CA
    // file, so this address still marks the game's own entries.
    own = Deployment::Current().applink();
    feed("good", {{"PlayStore", "/cells/playstore"}, {"Cars", "/cells/cars"}, {"Blank", "/cells/blank"}});
    cells("/cells/playstore", sheets::WriteCellFeed(PlayStoreCells(own)));
    cells("/cells/cars", sheets::WriteCellFeed({Cell(1, 1, "Car"), Cell(2, 1, "Hopper"), Cell(3, 1, "Glider")}));
    // A feed without cells is valid, unlike the spreadsheet without worksheets registered next.
    cells("/cells/blank", sheets::WriteCellFeed({}));
    feed("none", {});
    feed("twice", {{"Cars", "/cells/cars"}, {"Cars", "/cells/cars"}});
    feed("noplaystore", {{"Cars", "/cells/cars"}});
    feed("badxml", {{"Cars", "/cells/badxml"}});
    // The text ends with both elements still open.
    cells("/cells/badxml", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>");
    feed("laughs", {{"Cars", "/cells/laughs"}});
    cells("/cells/laughs", kBillionLaughs);
    feed("deep", {{"Cars", "/cells/deep"}});
    cells("/cells/deep", Nested(10000));
    feed("huge", {{"Cars", "/cells/huge"}});
    // Ten bytes more than 8 MiB.
    cells("/cells/huge", std::string((8u << 20) + 10, ' '));
    // A notes worksheet with one stray far cell (A1 and ALL5001) beside the catalogue.
    feed("notes", {{"Notes", "/cells/notes"}, {"PlayStore", "/cells/playstore"}});
    cells("/cells/notes", sheets::WriteCellFeed({Cell(1, 1, "Note"), Cell(5001, 1000, "later")}));
    // Sixteen worksheets of two cells at opposite corners of the largest grid.
    std::vector<std::pair<std::string, std::string>> corners, many;
    for (int i = 0; i < 16; ++i) corners.emplace_back("Corner " + std::to_string(i), "/cells/corners");
    // 2147483647 is the largest signed 32-bit integer. Anything that allocated memory by grid size
    // and not by listed cells couldn't build these sheets.
    cells("/cells/corners", sheets::WriteCellFeed({Cell(1, 1, "A"), Cell(2147483647u, 2147483647u, "far")}));
    feed("corners", corners);
    // One worksheet more than the default limit of 64.
    for (int i = 0; i < 65; ++i) many.emplace_back("Sheet " + std::to_string(i), "/cells/cars");
    feed("many", many);
    // Four cell feeds that each take 400 ms to answer.
    feed("slow", {{"S1", "/cells/slow"}, {"S2", "/cells/slow"}, {"S3", "/cells/slow"}, {"S4", "/cells/slow"}});
    r.Get("/cells/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Counted apart from requests, so the deadline test sees the slow cell feeds alone.
      ++slowRequests;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      res.set_content(sheets::WriteCellFeed({Cell(1, 1, "A"), Cell(2, 1, "a")}), "application/atom+xml");
    });
    r.Get("/posters/ok.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(test::MakePng(8, 4), "image/png");
    });
    r.Get("/posters/text.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      // The content type claims a picture, so the failure has to come from decoding the body.
      res.set_content("not a picture", "image/png");
    });
    r.Get("/posters/huge.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      // The header announces 400 million pixels, so this poster has to be refused for its size.
      res.set_content(test::PngHeader(20000, 20000), "image/png");
    });
    // The server must be running before its host is put into the deployment.
    server.Start();
    Deployment deployment;
    deployment.feedHost = server.host();
    // The test certificate acts as its own CA file; without it every HTTPS request to this server
    // would fail.
    deployment.caFile = certificate.cert;
    Deployment::SetCurrent(deployment);
  }
  // Undoes the process-wide settings made by the constructor and by tests that call SetCurrent
  // again.
  ~SyncTest() override {
    Deployment::Reset();
    Http::SetCaFile({});
    Culture::SetCurrent("");
  }

  // Runs a routine on a fresh node until it ends (a real network is involved).
  void RunToEnd(Routine routine) {
    // The routine belongs to a component, so a bare Host on a new node carries it.
    auto& host = world->CreateNode("menu").AddComponent<Host>();
    host.StartRoutine("getTexture", std::move(routine));
    // Frames drive the routine, and the short sleep gives the network real time to answer. The
    // 3000 turns allow at least six seconds before the test gives up.
    for (int i = 0; i < 3000 && host.IsRoutineRunning("getTexture"); ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An ASSERT here leaves only this helper; the calling test goes on after the failure is
    // recorded.
    ASSERT_FALSE(host.IsRoutineRunning("getTexture"));
  }
  struct Host : Component {};

  test::TestCertificate certificate;
  test::TestServer server;
  // Atomic because the handlers count on the server's threads while the test reads the value on
  // its own.
  std::atomic<int> requests{0};
  std::atomic<int> slowRequests{0};
  std::string own;
};

TEST_F(SyncTest, FullSyncOverHttpsFillsTheCatalogue) {
  GameURL catalogue;
  catalogue.spreadsheetId = "good";
  catalogue.gameName = {"stored"};  // stored initial lists are replaced by the first parse
  // Sync returns when everything is done, so the lists can be checked straight away.
  API::Sync(catalogue);
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  // This game's first listing is gone; its second stays; the continuation row adds nothing.
  EXPECT_EQ(catalogue.gameName, (std::vector<std::string>{"Truck Canyon", "Bus Parking", "Flycar City Again"}));
  // The three lists run in parallel: index 2 is the game's second listing in each of them.
  EXPECT_EQ(catalogue.gameURL, (std::vector<std::string>{"https://store/truck", "https://store/bus", own}));
  EXPECT_EQ(catalogue.gameImageURL,
            (std::vector<std::string>{"https://p/truck.png", "https://p/bus.png", "https://p/again.png"}));
  EXPECT_EQ(requests, 4);  // the worksheet feed, then one cell feed per worksheet
}

TEST_F(SyncTest, AnEmptyWorksheetIsAnEmptySheet) {
  Recorder recorder;
  recorder.spreadsheetId = "good";
  API::Sync(recorder);
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  ASSERT_EQ(recorder.calls, 1);
  // Blank is still handed over, with no rows. PlayStore has five because the row without a name
  // counts as a row too.
  EXPECT_EQ(recorder.rowsByTitle, (std::map<std::string, std::size_t>{{"Blank", 0}, {"Cars", 2}, {"PlayStore", 5}}));
}

// Every failure ends in the one failure line, a normal return and no hook call.
TEST_F(SyncTest, FailuresEndInOneLineAndANormalReturn) {
  // This certificate isn't the one in the deployment's CA file, so the connection itself should
  // fail.
  test::TestCertificate stranger = test::TestCertificate::Make(dataDir.path(), "stranger");
  test::TestServer untrusted(&stranger);
  untrusted.routes().Get("/feeds/worksheets/good/public/full", [](const httplib::Request&, httplib::Response& res) {
    // An empty feed would lead to the message about an unpublished spreadsheet. Seeing the
    // certificate message instead shows that the feed was never accepted.
    res.set_content(sheets::WriteWorksheetFeed({}), "application/atom+xml");
  });
  untrusted.Start();
  struct Case {
    const char* name;
    std::string host;
    std::string id;
    const char* message;
    // Cases that give no level expect an error.
    Log::Level level = Log::Level::Error;  // a host that cannot be reached at all only warns
  };
  const Case cases[] = {
      {"untrusted certificate", untrusted.host(), "good", "certificate"},
      {"server down", "127.0.0.1:" + std::to_string(test::ClosedPort()), "good", "cannot download",
       Log::Level::Warning},
      {"not found", server.host(), "missing", "HTTP status 404"},
      {"no worksheets", server.host(), "none", "Please check if spreadsheet is published to web and its ID is OK"},
      {"two worksheets of one title", server.host(), "twice", "two worksheets are titled \"Cars\""},
      {"malformed XML", server.host(), "badxml", "malformed XML"},
      {"billion laughs", server.host(), "laughs", "DOCTYPE"},
      {"10,000 levels deep", server.host(), "deep", "deeper than 64"},
      {"body over the cap", server.host(), "huge", "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::ClearCapture();
    // Starts from the current deployment to keep its CA file and changes only the host, which the
    // case before may have pointed elsewhere.
    Deployment deployment = Deployment::Current();
    deployment.feedHost = c.host;
    Deployment::SetCurrent(deployment);
    Recorder recorder;
    recorder.spreadsheetId = c.id;
    API::Sync(recorder);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_EQ(Log::Count(API::kFailure), 1);
    // Besides the general failure line the cause must be logged, and just once; the last captured
    // line is printed if it isn't.
    EXPECT_EQ(Log::Count(c.message), 1) << (Log::Captured().empty() ? "" : Log::Captured().back().text);
    // The level is checked on the failure line alone, as other captured lines may have levels of
    // their own.
    for (const auto& line : Log::Captured()) {
      if (line.text.find(API::kFailure) != std::string::npos) {
        EXPECT_EQ(line.level, c.level) << line.text;
      }
    }
  }
}

TEST_F(SyncTest, FarCellsCostNothingAndTheWholeSyncIsBounded) {
  Recorder notes;
  notes.spreadsheetId = "notes";
  API::Sync(notes);
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  // The Notes grid spans 5000 data rows, but only the row with the stray cell counts.
  EXPECT_EQ(notes.rowsByTitle, (std::map<std::string, std::size_t>{{"Notes", 1}, {"PlayStore", 5}}));

  Recorder corners;
  corners.spreadsheetId = "corners";
  API::Sync(corners);
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  EXPECT_EQ(corners.rowsByTitle.size(), 16u);

  struct Case {
    const char* id;
    SyncLimits limits;
    const char* message;
    int requests;  // requests made before the sync gave up
  };
  // The limits are the number of worksheets, the number of cells and the deadline. With 65
  // worksheets the sync stops after the worksheet feed, so one request. With a limit of 5 cells it
  // stops after the first cell feed, PlayStore with its 17, so two.
  const Case cases[] = {
      {"many", {}, "65 worksheets, more than the 64", 1},
      {"good", {64, 5, std::chrono::milliseconds(20'000)}, "17 cells, more than the 5", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Log::ClearCapture();
    // The two syncs above were counted as well, so the counter starts again for each case.
    requests = 0;
    Recorder recorder;
    recorder.spreadsheetId = c.id;
    API::Sync(recorder, {}, c.limits);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_EQ(Log::Count(API::kFailure), 1);
    EXPECT_EQ(Log::Count(c.message), 1) << (Log::Captured().empty() ? "" : Log::Captured().back().text);
    EXPECT_EQ(requests, c.requests);
  }
}

TEST_F(SyncTest, OneDeadlineBoundsTheWholeSync) {
  // Each request alone is well within its own limit; together they pass the sync's deadline.
  Recorder recorder;
  recorder.spreadsheetId = "slow";
  SyncLimits limits;
  // At 400 ms per answer the first cell feed ends near 400 ms and the second would end near 800
  // ms, past this deadline.
  limits.deadline = std::chrono::milliseconds(700);
  API::Sync(recorder, {}, limits);
  EXPECT_EQ(recorder.calls, 0);
  EXPECT_EQ(Log::Count(API::kFailure), 1);
  // An upper bound and not an exact count, because a slow machine may reach the deadline earlier.
  EXPECT_LE(slowRequests, 2);  // the third cell feed is never asked for
}

TEST_F(SyncTest, ARepeatedTitleFailsOnceItsSheetIsBuilt) {
  Recorder recorder;
  recorder.spreadsheetId = "twice";
  API::Sync(recorder);
  EXPECT_EQ(recorder.calls, 0);
  EXPECT_TRUE(Log::Contains("two worksheets are titled \"Cars\""));
  // The repeated title is noticed only after the second cell feed has been downloaded, hence three
  // requests and not one.
  EXPECT_EQ(requests, 3);  // the worksheet feed and both cell feeds
}

TEST_F(SyncTest, MissingPlayStoreEmptiesTheCatalogueAndFailsTheSync) {
  GameURL catalogue = {};
  // Fills the lists first, so that finding them empty at the end proves the sync cleared them.
  catalogue.LoadInitialLists();
  ASSERT_FALSE(catalogue.gameName.empty());
  catalogue.spreadsheetId = "noplaystore";
  API::Sync(catalogue);
  // Here the hook does run: it empties the lists, and the missing worksheet then makes the whole
  // sync fail.
  EXPECT_EQ(Log::Count(API::kFailure), 1);
  EXPECT_TRUE(Log::Contains("PlayStore"));
  EXPECT_TRUE(catalogue.gameName.empty());
  EXPECT_TRUE(catalogue.gameURL.empty());
  EXPECT_TRUE(catalogue.gameImageURL.empty());
}

TEST_F(SyncTest, MissingColumnsGiveEmptyTextsOrAnEmptyCatalogue) {
  // Makes a download function that Sync uses in place of the network. It tells the worksheet feed
  // from the cell feed by the address and serves the given cells for everything else.
  auto serve = [](std::vector<CellEntry> cells) {
    return [cells](const std::string& url, const std::string&) -> std::string {
      if (url.find("/feeds/worksheets/") != std::string::npos)
        return sheets::WriteWorksheetFeed({{"PlayStore", "https://h/cells"}});
      return sheets::WriteCellFeed(cells);
    };
  };
  Deployment deployment = Deployment::Current();
  // Nothing connects to this host; it only has to give a feed address that the function above
  // recognises.
  deployment.feedHost = "h";
  Deployment::SetCurrent(deployment);
  GameURL catalogue;
  API::Sync(catalogue, serve({Cell(1, 1, "Game Name"), Cell(2, 1, "Solo")}));
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  EXPECT_EQ(catalogue.gameName, (std::vector<std::string>{"Solo"}));
  // The lists stay the same length: a missing column adds an empty text for the game and doesn't
  // skip it.
  EXPECT_EQ(catalogue.gameURL, (std::vector<std::string>{""}));
  EXPECT_TRUE(Log::Contains("[PlayStore] No column gameurl"));

  // Without a name column no row can start a game, so the Solo left by the first sync is removed
  // and nothing replaces it.
  API::Sync(catalogue, serve({Cell(1, 1, "Title"), Cell(2, 1, "Solo"), Cell(3, 1, "Duo")}));
  EXPECT_TRUE(catalogue.gameName.empty());
  EXPECT_EQ(Log::Count("[PlayStore] No column gamename"), 2);  // one per row
}

TEST_F(SyncTest, RandomGameAndItsPoster) {
  GameURL catalogue;
  catalogue.gameName = {"Only"};
  catalogue.gameURL = {"https://store/only"};
  catalogue.gameImageURL = {server.url("/posters/ok.png")};
  // With a single game each draw must give index 0, so the result is certain although the choice
  // is random.
  for (int i = 0; i < 5; ++i) {
    catalogue.GetRandomGame();
    EXPECT_EQ(catalogue.randomNumber, 0);
    EXPECT_EQ(catalogue.randomGameName, "Only");
    EXPECT_EQ(catalogue.randomGameUrl, "https://store/only");
  }
  // GetRandomGame must come first, because the poster loaded is that of the chosen game.
  RunToEnd(catalogue.getTexture());
  ASSERT_NE(catalogue.randomTexture, nullptr);
  EXPECT_EQ(catalogue.randomTexture->width, 8);
  EXPECT_EQ(Log::Count("error:"), 0);
  catalogue.GetRandomGame();
  EXPECT_EQ(catalogue.randomTexture, nullptr);  // none again from the next choice on
}

TEST_F(SyncTest, PosterFailuresWarnOnceAndShowNothing) {
  // The three paths fail at different stages: no such route, a body that isn't a picture, and a
  // picture that is too large.
  for (const char* path : {"/posters/missing.png", "/posters/text.png", "/posters/huge.png"}) {
    SCOPED_TRACE(path);
    Log::ClearCapture();
    GameURL catalogue;
    catalogue.gameName = {"A"};
    catalogue.gameURL = {"https://store/a"};
    catalogue.gameImageURL = {server.url(path)};
    catalogue.GetRandomGame();
    RunToEnd(catalogue.getTexture());
    EXPECT_EQ(catalogue.randomTexture, nullptr);
    // One error line per failed poster, counted afresh for each path.
    EXPECT_EQ(Log::Count("error:"), 1);
  }
}

TEST_F(SyncTest, EmptyCatalogueRaisesAnIndexErrorBeforeAnyRequest) {
  GameURL catalogue;
  catalogue.randomNumber = 3;
  catalogue.randomGameName = "kept";
  EXPECT_THROW(catalogue.GetRandomGame(), std::out_of_range);
  // The index is reset from 3 to 0 before the exception, while the name chosen earlier is left
  // alone.
  EXPECT_EQ(catalogue.randomNumber, 0);
  EXPECT_EQ(catalogue.randomGameName, "kept");
  // Compared afterwards to show that the routine failed before it asked for a poster.
  const int before = requests;
  RunToEnd(catalogue.getTexture());  // the routine fails at once; the error is logged
  EXPECT_TRUE(Log::Contains("the catalogue has no game 0"));
  EXPECT_EQ(requests, before);
  EXPECT_EQ(catalogue.randomTexture, nullptr);
}

TEST_F(SyncTest, TheAssetStartsWithTheEmbeddedCatalogue) {
  GameURL& asset = GameURL::Asset();
  // Asset returns one shared object, so what this test changes in it, such as the random choice,
  // stays for later users in the same process.
  EXPECT_EQ(&asset, &GameURL::Asset());
  EXPECT_GE(asset.gameName.size(), 2u);
  // A random index is used on all three lists, so their lengths must agree.
  EXPECT_EQ(asset.gameName.size(), asset.gameURL.size());
  EXPECT_EQ(asset.gameName.size(), asset.gameImageURL.size());
  // The embedded lists must already leave out this game, as no sync has run here to remove it.
  for (const std::string& url : asset.gameURL) EXPECT_NE(url, Deployment::Current().applink());
  asset.GetRandomGame();
  EXPECT_FALSE(asset.randomGameName.empty());
}

}  // namespace
}  // namespace flycar
