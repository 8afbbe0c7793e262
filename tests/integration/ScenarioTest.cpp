#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/StateDump.h"
#include "support/TestWorld.h"
#include "tools/sheet-server/SheetServer.h"

namespace flycar::test {
namespace {

// `flycar --headless --scene Main` driven by a script: the keyboard drives the car through the
// first checkpoint, a click on the fly button arms flight and the car takes off at speed.
TEST(Scenario, HeadlessLevelDrivesThroughACheckpointAndTakesOff) {
  TempDir dir;
  const auto script = dir.path() / "drive.txt";
  const auto dump = dir.path() / "dump.json";
  std::ofstream(script) << "hold Up 7\nclick FlyingClick\nhold Up 1.5\nwait 1\nquit\n";
  const std::string command = std::string("'") + FLYCAR_EXE + "' --headless --scene Main --data-dir '" +
                              dir.path().string() + "' --script '" + script.string() + "' --dump-state '" +
                              dump.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const nlohmann::json state = ReadDump(dump);
  EXPECT_EQ(state["scene"], "Main");
  EXPECT_EQ(state["settings"]["VireoTotal_Money"], 1);  // the first gate on the starting street
  EXPECT_EQ(state["settings"]["FirstTime"], 123456);
  EXPECT_EQ(state["settings"]["plane"], 1);
  const auto* car = FindNode(state["nodes"], "fly_car_1");
  ASSERT_NE(car, nullptr);
  EXPECT_TRUE((*car)["active"].get<bool>());
  EXPECT_GT((*car)["position"][2].get<double>(), 80.0);
  const auto* drive = FindComponent(*car, "DriveMe");
  ASSERT_NE(drive, nullptr);
  EXPECT_TRUE((*drive)["IsFlyCar"].get<bool>());
  EXPECT_TRUE((*drive)["IsTriger"].get<bool>());
  const auto* stick = FindNode(state["nodes"], "joyStick");
  ASSERT_NE(stick, nullptr);
  EXPECT_TRUE((*stick)["active"].get<bool>());
}

// The game from launch: `flycar --headless --realtime` starts in "Startup", syncs the demo design
// data from a sheet server, reaches the menu, buys car 1 with the 500 coins it has, picks the
// countdown, plays the level through "Loading", goes home and sees the menu again.
TEST(Scenario, FromLaunchThroughTheMenuIntoALevelAndHome) {
  TempDir dir;
  tools::SheetServerOptions options;
  options.dir = std::string(FLYCAR_SOURCE_DIR) + "/content/demo";
  tools::SheetServer server(options);
  std::string error;
  ASSERT_TRUE(server.Bind(error)) << error;
  std::thread serving([&] { server.Run(); });
  struct StopServer {
    tools::SheetServer& server;
    std::thread& thread;
    ~StopServer() {
      server.Stop();
      thread.join();
    }
  } stop{server, serving};

  const auto deployment = dir.path() / "deployment.toml";
  std::ofstream(deployment) << "feedHost = \"" << server.origin() << "\"\ncatalogueSpreadsheetId = \"demo\"\n";
  const std::string exe = std::string("'") + FLYCAR_EXE + "' ";
  const std::string data = " --data-dir '" + dir.path().string() + "'";
  // A player with 500 coins who has played before (the first-install defaults ran, the controls
  // card was seen: it would take the first tap in the level).
  for (const char* setting : {"FirstTimeInstall 123456", "CarLock0 1", "VireoTotal_Money 500", "ControlsCardSeen 1"})
    ASSERT_EQ(std::system((exe + "settings set " + setting + data + " >/dev/null").c_str()), 0);

  const auto script = dir.path() / "play.txt";
  const auto inLevel = dir.path() / "level.json";
  const auto dump = dir.path() / "dump.json";
  std::ofstream(script) << "wait 2.6\nclick BT_Play_Click\nwait 0.2\nclick RightClick\nwait 0.2\nclick UnlockCar\n"
                           "wait 0.2\nclick Choose_Car_Next_Click\nwait 0.5\nclick ModeClick1\nwait 1.5\n"
                        << "dump " << inLevel.string() << "\nclick pauseClick\nwait 0.2\nclick homeClick\n"
                           // Home shows the interstitial that was ready; the player closes it.
                           "wait 3.5\nclick AdClose\nwait 1\nquit\n";
  const std::string command = exe + "--headless --realtime" + data + " --deployment '" + deployment.string() +
                              "' --script '" + script.string() + "' --dump-state '" + dump.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const nlohmann::json level = ReadDump(inLevel);
  EXPECT_EQ(level["scene"], "Main");
  const auto* car = FindNode(level["nodes"], "fly_car_2");
  ASSERT_NE(car, nullptr);
  EXPECT_TRUE((*car)["active"].get<bool>());
  const auto* timer = FindNode(level["nodes"], "TimesUp");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE((*timer)["active"].get<bool>());
  const auto& globals = level["globals"];
  EXPECT_TRUE(globals["AnalyticsManager"]["IsFirebaseInitied"].get<bool>());
  EXPECT_TRUE(globals["BGSound"]["musicPlaying"].get<bool>());
  EXPECT_DOUBLE_EQ(globals["BGSound"]["musicVolume"].get<double>(), 0.5);
  // The catalogue came from the server: its posters are addresses on it.
  ASSERT_FALSE(globals["catalogue"]["games"].empty());
  EXPECT_EQ(globals["catalogue"]["games"][0]["name"], "Monster Truck Canyon");
  EXPECT_EQ(globals["catalogue"]["games"][0]["poster"].get<std::string>().rfind(server.origin(), 0), 0u);

  const nlohmann::json state = ReadDump(dump);
  EXPECT_EQ(state["scene"], "Splash");
  EXPECT_EQ(state["settings"]["CarLock1"], 1);
  EXPECT_EQ(state["settings"]["VireoTotal_Money"], 0);
  EXPECT_EQ(state["settings"]["UserCar"], 1);
  EXPECT_EQ(state["settings"]["Mode"], 1);
  EXPECT_EQ(state["settings"]["SceneName"], "Splash");
  EXPECT_DOUBLE_EQ(state["globals"]["timeScale"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(state["globals"]["masterVolume"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(state["globals"]["BGSound"]["musicVolume"].get<double>(), 1.0);
  const auto* title = FindNode(state["nodes"], "Splash_alert");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE((*title)["active"].get<bool>());
}

}  // namespace
}  // namespace flycar::test
