#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/StateDump.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// The distance of two dump positions on the ground (x and z).
double Distance(const nlohmann::json& a, const nlohmann::json& b) {
  const double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
  return std::sqrt(dx * dx + dz * dz);
}

// The player's car swings into the oncoming lane, where the delivery van coming down the street
// ("car_3") stops in front of it (the player is in its stop zone), and rams it: backs off a little and drives into
// it again until the third hit blows it up. Its wreck and the fireball are there at once and
// gone 2 s later. One run: a dump before the first move, one just after the third hit, and the
// dump at the end.
TEST(Scenario, RammingATrafficCarThreeTimesBlowsItUpAndItsWreckClearsAway) {
  TempDir dir;
  const auto startFile = dir.path() / "start.json", rammedFile = dir.path() / "rammed.json";
  const auto laterFile = dir.path() / "later.json", scriptFile = dir.path() / "ram.txt";
  std::string script = "dump " + startFile.string() + "\npress Up\nhold Left 1.8\nhold Right 1.0\nwait 1.5\n";
  for (int i = 0; i < 3; ++i)
    script += "click changeReveseForword\nhold Up 0.8\nclick changeReveseForword\nhold Up 1.2\n";
  script += "dump " + rammedFile.string() + "\nwait 2.1\nquit\n";
  std::ofstream(scriptFile) << script;
  const std::string command = std::string("'") + FLYCAR_EXE + "' --headless --scene Main --data-dir '" +
                              (dir.path() / "data").string() + "' --script '" + scriptFile.string() +
                              "' --dump-state '" + laterFile.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const nlohmann::json before = ReadDump(startFile);
  const auto start = NodesWith(before["nodes"], "AICarDriving");

  const nlohmann::json rammed = ReadDump(rammedFile);
  const nlohmann::json* wreck = FindRoot(rammed, "car_3Blast");
  ASSERT_NE(wreck, nullptr);
  EXPECT_EQ(CountRoots(rammed, "Bomb_Blast"), 1);
  const nlohmann::json* player = FindRoot(rammed, "fly_car_1");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE((*player)["active"].get<bool>());
  EXPECT_LT(Distance((*wreck)["position"], (*player)["position"]), 10.0);
  // The car is gone: one traffic car less, none left where the wreck lies.
  const auto traffic = NodesWith(rammed["nodes"], "AICarDriving");
  EXPECT_EQ(traffic.size() + 1, start.size());
  for (const auto* car : traffic) EXPECT_GT(Distance((*car)["position"], (*wreck)["position"]), 5.0);

  const nlohmann::json later = ReadDump(laterFile);
  EXPECT_EQ(CountRoots(later, "car_3Blast"), 0);
  EXPECT_EQ(CountRoots(later, "Bomb_Blast"), 0);
}

}  // namespace
}  // namespace flycar::test
