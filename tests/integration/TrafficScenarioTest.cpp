#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// Root nodes of a state dump by name, and the traffic cars anywhere in it.
int CountRoots(const nlohmann::json& state, const std::string& name) {
  int n = 0;
  for (const auto& node : state["nodes"]) n += node["name"] == name ? 1 : 0;
  return n;
}
const nlohmann::json* Root(const nlohmann::json& state, const std::string& name) {
  for (const auto& node : state["nodes"])
    if (node["name"] == name) return &node;
  return nullptr;
}
void CollectTraffic(const nlohmann::json& nodes, std::vector<const nlohmann::json*>& out) {
  for (const auto& n : nodes) {
    for (const auto& c : n["components"])
      if (c["type"] == "AICarDriving") out.push_back(&n);
    CollectTraffic(n["children"], out);
  }
}
double Distance(const nlohmann::json& a, const nlohmann::json& b) {
  const double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
  return std::sqrt(dx * dx + dz * dz);
}

// Runs the headless level with a script and returns the dump.
nlohmann::json Play(const TempDir& dir, const std::string& name, const std::string& script) {
  const auto file = dir.path() / (name + ".txt");
  const auto dump = dir.path() / (name + ".json");
  std::ofstream(file) << script;
  const std::string command = std::string("'") + FLYCAR_EXE + "' --headless --scene Main --data-dir '" +
                              (dir.path() / name).string() + "' --script '" + file.string() + "' --dump-state '" +
                              dump.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dump);
  return nlohmann::json::parse(in);
}

// The player's car swings into the oncoming lane, where the delivery van coming down the street
// ("car_3") stops in front of it (the player is in its stop zone), and rams it: backs off a little and drives into
// it again until the third hit blows it up. Its wreck and the fireball are there at once and
// gone 2 s later.
TEST(Scenario, RammingATrafficCarThreeTimesBlowsItUpAndItsWreckClearsAway) {
  TempDir dir;
  std::string script = "press Up\nhold Left 1.8\nhold Right 1.0\nwait 1.5\n";
  for (int i = 0; i < 3; ++i)
    script += "click changeReveseForword\nhold Up 0.8\nclick changeReveseForword\nhold Up 1.2\n";

  const nlohmann::json before = Play(dir, "start", "frames 1\nquit\n");
  std::vector<const nlohmann::json*> start;
  CollectTraffic(before["nodes"], start);

  const nlohmann::json rammed = Play(dir, "rammed", script + "quit\n");
  const nlohmann::json* wreck = Root(rammed, "car_3Blast");
  ASSERT_NE(wreck, nullptr);
  EXPECT_EQ(CountRoots(rammed, "Bomb_Blast"), 1);
  const nlohmann::json* player = Root(rammed, "fly_car_1");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE((*player)["active"].get<bool>());
  EXPECT_LT(Distance((*wreck)["position"], (*player)["position"]), 10.0);
  // The car is gone: one traffic car less, none left where the wreck lies.
  std::vector<const nlohmann::json*> traffic;
  CollectTraffic(rammed["nodes"], traffic);
  EXPECT_EQ(traffic.size() + 1, start.size());
  for (const auto* car : traffic) EXPECT_GT(Distance((*car)["position"], (*wreck)["position"]), 5.0);

  const nlohmann::json later = Play(dir, "later", script + "wait 2.1\nquit\n");
  EXPECT_EQ(CountRoots(later, "car_3Blast"), 0);
  EXPECT_EQ(CountRoots(later, "Bomb_Blast"), 0);
}

}  // namespace
}  // namespace flycar::test
