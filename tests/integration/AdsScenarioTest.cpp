#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/StateDump.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// `flycar --headless --scene Main` in mode 1 with a script: the countdown runs out, the player
// closes the interstitial, presses continue, watches the rewarded video to its end and closes
// it; the countdown runs again from 180 s. Checked through the state dumps.
TEST(AdsScenario, ATimeUpContinuedWithARewardedVideoRunsTheCountdownAgain) {
  TempDir dir;
  const std::string exe = std::string("'") + FLYCAR_EXE + "' ";
  const std::string data = "--data-dir '" + dir.path().string() + "' ";
  ASSERT_EQ(std::system((exe + "settings set Mode 1 " + data + ">/dev/null").c_str()), 0);
  // The controls card has been seen: it would hold the countdown until a key closes it.
  ASSERT_EQ(std::system((exe + "settings set ControlsCardSeen 1 " + data + ">/dev/null").c_str()), 0);
  const auto script = dir.path() / "continue.txt";
  const auto during = dir.path() / "during.json";
  const auto dump = dir.path() / "end.json";
  std::ofstream(script) << "wait 124\n"            // time-up at 120 s, interstitial 0.5 s later
                        << "click AdClose\n"       // usable after its delay
                        << "wait 0.5\n"
                        << "click TimerContinue\n"
                        << "wait 8\n"
                        << "dump " << during.string() << "\n"
                        << "wait 8\n"
                        << "click AdClose\n"
                        << "wait 2\n"
                        << "quit\n";
  // Empty streets: the run is about the ad flow, and 120 s of traffic is slow under the sanitizers.
  const std::string command = exe + "--headless --scene Main --traffic 0 " + data + "--script '" + script.string() +
                              "' --dump-state '" + dump.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const nlohmann::json mid = ReadDump(during);
  const auto* video = FindNode(mid["nodes"], "AdRewardedVideo");
  ASSERT_NE(video, nullptr);
  const auto* view = FindComponent(*video, "AdOverlayView");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE((*view)["ended"].get<bool>());
  EXPECT_GT((*view)["elapsed"].get<double>(), 7.0);
  const auto* midCamera = FindNode(mid["nodes"], "Main Camera");
  ASSERT_NE(midCamera, nullptr);
  const auto* midLevel = FindComponent(*midCamera, "PlayArea");
  ASSERT_NE(midLevel, nullptr);
  EXPECT_TRUE((*midLevel)["GameOver"].get<bool>());
  EXPECT_TRUE(FindNode(mid["nodes"], "timesUpCanvas")->at("active").get<bool>());
  // The video pauses the game and the continue asked for a time-up reward.
  const auto& midGlobals = mid["globals"];
  EXPECT_EQ(midGlobals["timeScale"].get<double>(), 0.0);
  EXPECT_TRUE(midGlobals["audioPaused"].get<bool>());
  EXPECT_TRUE(midGlobals["GoogleMobileAdsDemoScript"]["rewardedVideoShowing"].get<bool>());
  EXPECT_TRUE(midGlobals["GoogleMobileAdsDemoScript"]["TimeOut"].get<bool>());
  EXPECT_FALSE(midGlobals["GoogleMobileAdsDemoScript"]["Crashed"].get<bool>());

  const nlohmann::json state = ReadDump(dump);
  EXPECT_EQ(FindNode(state["nodes"], "AdRewardedVideo"), nullptr);
  const auto* camera = FindNode(state["nodes"], "Main Camera");
  ASSERT_NE(camera, nullptr);
  const auto* level = FindComponent(*camera, "PlayArea");
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE((*level)["GameOver"].get<bool>());
  const double left = (*level)["timerCounter"].get<double>();
  EXPECT_LT(left, 179.0);  // running again, from 180 s
  EXPECT_GT(left, 176.0);
  EXPECT_FALSE(FindNode(state["nodes"], "timesUpCanvas")->at("active").get<bool>());
  const auto* ads = FindNode(state["nodes"], "ForAdd");
  ASSERT_NE(ads, nullptr);
  const auto* adsScript = FindComponent(*ads, "GoogleMobileAdsDemoScript");
  ASSERT_NE(adsScript, nullptr);
  EXPECT_FALSE((*adsScript)["rewarded"].get<bool>());
  const auto& globals = state["globals"];
  EXPECT_EQ(globals["timeScale"].get<double>(), 1.0);
  EXPECT_FALSE(globals["audioPaused"].get<bool>());
  EXPECT_FALSE(globals["GoogleMobileAdsDemoScript"]["rewardedVideoShowing"].get<bool>());
  EXPECT_TRUE(globals["GoogleMobileAdsDemoScript"]["rewardedVideoAvailable"].get<bool>());  // the next one loaded
}

}  // namespace
}  // namespace flycar::test
