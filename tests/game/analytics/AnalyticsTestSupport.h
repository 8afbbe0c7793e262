#pragma once
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Culture.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/designdata/GameURL.h"
#include "plugins/analytics/AnalyticsApp.h"
#include "support/TestWorld.h"

namespace flycar::test {

// A fresh world with an analytics manager holding a one-game catalogue, the class state of a
// fresh start, culture en_US and a fixed clock at 23 December 2026, 10:30.
class AnalyticsTest : public WorldTest {
 protected:
  static constexpr DateTime kNow{2026, 12, 23, 10, 30, 0};

  AnalyticsTest() {
    AnalyticsManager::ResetForTests();
    AnalyticsApp::Configure({});
    Culture::SetCurrent("en_US");
    Culture::SetFixedNow(kNow);
    catalogue.gameName = {"Sky Racer"};
    catalogue.gameURL = {"https://play.example/sky"};
    catalogue.gameImageURL = {"https://img.example/sky.png"};
    catalogue.randomGameName = "Sky Racer";
    Node& node = world->CreateNode("AnalyticsManager");
    manager = &node.AddComponent<AnalyticsManager>();
    manager->gameURL = &catalogue;
  }
  ~AnalyticsTest() override {
    AnalyticsApp::WaitIdle();
    AnalyticsManager::ResetForTests();
    Culture::SetFixedNow(std::nullopt);
    Culture::SetCurrent("");
  }

  // Every line of analytics.jsonl so far, in a compact form:
  //   event: name(param=value,...)    user property: name:=value
  // Texts are quoted only when absent: an absent text shows as <absent>.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    std::ifstream in(dataDir.path() / EventStore::kFileName);
    for (std::string text; std::getline(in, text);) {
      const auto line = nlohmann::json::parse(text);
      if (line.contains("user_property")) {
        out.push_back(line["user_property"].get<std::string>() + ":=" + line["value"].get<std::string>());
        continue;
      }
      std::string s = line["event"].get<std::string>() + "(";
      bool first = true;
      for (const auto& p : line["params"]) {
        if (!first) s += ",";
        first = false;
        const auto& v = p["value"];
        s += p["name"].get<std::string>() + "=" +
             (v.is_string() ? v.get<std::string>() : v.is_null() ? "<absent>" : v.dump());
      }
      out.push_back(s + ")");
    }
    return out;
  }

  GameURL catalogue;
  AnalyticsManager* manager = nullptr;
};

}  // namespace flycar::test
