/*
 * Drives the Startup scene until the Splash scene replaces it, then checks what the shared GameURL
 * asset holds. The fixture serves two feeds: the worksheet feed gives the address of the cell
 * feed, and the cell feed carries the rows. A test calls UseFeedHost before loading the scene, so
 * the sync finds its host in place. Deployment, CA file and asset outlive a test, so the
 * destructor puts them back.
 */
#include "engine/Http.h"
#include "engine/Time.h"
#include "engine/services/TestServer.h"
#include "game/deployment/Deployment.h"
#include "game/designdata/API.h"
#include "game/designdata/GameURL.h"
#include "plugins/sheets/FeedWriter.h"
#include "support/SceneTest.h"

namespace flycar {
namespace {

using sheets::Cell;

// The start-up scene's real sync, run with the deployment's feed host: an in-process HTTPS feed
// server publishes a catalogue of two games; the SDK check is answered at once.
class StartupSync : public test::SceneTest {
 protected:
  StartupSync() : certificate(test::TestCertificate::Make(dataDir.path())), server(&certificate) {
    // The handler captures this because the cell feed's address comes from the running server and
    // is asked for at request time.
    server.routes().Get("/feeds/worksheets/startup/public/full", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(sheets::WriteWorksheetFeed({{"PlayStore", server.url("/cells/playstore")}}),
                      "application/atom+xml");
    });
    server.routes().Get("/cells/playstore", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(sheets::WriteCellFeed({Cell(1, 1, "Game Name"), Cell(1, 2, "Game URL"), Cell(1, 3, "Poster URL"),
                                             Cell(2, 1, "Rocket Ferry"), Cell(2, 2, "https://store/ferry"),
                                             Cell(2, 3, "https://p/ferry.png"), Cell(3, 1, "Tram Town"),
                                             Cell(3, 2, "https://store/tram"), Cell(3, 3, "https://p/tram.png")}),
                      "application/atom+xml");
    });
    server.Start();
    FirebaseInit::checkDependencies = [](std::function<void(DependencyStatus)> continuation) {
      continuation(DependencyStatus::Available);
    };
    GameURL::Asset().spreadsheetId = "startup";
    GameURL::Asset().LoadInitialLists();
    // Copied before a sync can replace the list, so the offline test can compare against it.
    embedded = GameURL::Asset().gameName;
  }
  ~StartupSync() override {
    Deployment::Reset();
    Http::SetCaFile({});
    GameURL::Asset().spreadsheetId = Deployment::Current().catalogueSpreadsheetId;
    GameURL::Asset().LoadInitialLists();
  }

  void UseFeedHost(const std::string& host) {
    Deployment deployment;
    deployment.feedHost = host;
    deployment.caFile = certificate.cert;
    Deployment::SetCurrent(deployment);
  }
  // Runs the start-up scene until the menu has replaced it (at most 10 s of game time).
  bool ReachesTheMenu() {
    if (!world->LoadSceneNow("Startup")) return false;
    return StepUntil([this] { return world->sceneName() == "Splash"; }, 600);
  }

  // Declared before server, which holds its address: members are built in this order and destroyed
  // in reverse.
  test::TestCertificate certificate;
  test::TestServer server;
  std::vector<std::string> embedded;
};

TEST_F(StartupSync, TheHandOverFillsTheCatalogueFromTheFeedThenLoadsTheMenu) {
  UseFeedHost(server.host());
  ASSERT_TRUE(ReachesTheMenu());
  EXPECT_EQ(Log::Count(API::kFailure), 0);
  EXPECT_EQ(GameURL::Asset().gameName, (std::vector<std::string>{"Rocket Ferry", "Tram Town"}));
  EXPECT_EQ(GameURL::Asset().gameURL, (std::vector<std::string>{"https://store/ferry", "https://store/tram"}));
}

TEST_F(StartupSync, WithTheServerDownTheMenuStillLoadsWithTheEmbeddedCatalogue) {
  // The host is read while the server still runs, so the scene is sent to an address where nothing
  // answers any more.
  const std::string host = server.host();
  server.Stop();
  UseFeedHost(host);
  // With an empty embedded list the last comparison would also pass for a catalogue that had been
  // wiped.
  ASSERT_FALSE(embedded.empty());
  ASSERT_TRUE(ReachesTheMenu());
  EXPECT_EQ(Log::Count(API::kFailure), 1);
  EXPECT_EQ(GameURL::Asset().gameName, embedded);
}

}  // namespace
}  // namespace flycar
