#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// The node of that name anywhere in a state dump, or null.
const nlohmann::json* FindNode(const nlohmann::json& nodes, const std::string& name) {
  for (const auto& n : nodes) {
    if (n["name"] == name) return &n;
    if (const auto* found = FindNode(n["children"], name)) return found;
  }
  return nullptr;
}

const nlohmann::json* FindComponent(const nlohmann::json& node, const std::string& type) {
  for (const auto& c : node["components"])
    if (c["type"] == type) return &c;
  return nullptr;
}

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
  std::ifstream in(dump);
  const nlohmann::json state = nlohmann::json::parse(in);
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

}  // namespace
}  // namespace flycar::test
