// The interface in the translators' pseudo-language, in a real window under Xvfb: every text on
// the title, the car selection, the mode screen, the level's display and its panels comes from
// the catalogue (it shows accented and bracketed), and every label that is drawn still fits
// its box although each text is 40 % longer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/StateDump.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

bool HasLetters(const std::string& text) {
  for (unsigned char ch : text)
    if (std::isalpha(ch)) return true;
  return false;
}

// What is wrong with the labels of a dump: texts that did not come through the catalogue, and
// labels drawn too big for their boxes.
void Check(const nlohmann::json& dump, const std::string& screen, std::set<std::string>& raw,
           std::set<std::string>& overflowing) {
  for (const nlohmann::json* node : NodesWith(dump["nodes"], "Label")) {
    const nlohmann::json& label = *FindComponent(*node, "Label");
    const std::string text = label.value("text", "");
    const bool advertisersOwn = node->value("name", "") == "AdTitle";  // the creative's own words
    // The controls card's bindings: key and button names as the keyboard and the pad print them.
    const bool keyNames = node->value("name", "") == "BoundKeys";
    if (!advertisersOwn && !keyNames && HasLetters(text) && (text.front() != '[' || text.find(']') == std::string::npos))
      raw.insert(screen + ": " + node->value("name", "") + " \"" + text + "\"");
    if (label.value("fits", true) == false) overflowing.insert(screen + ": " + node->value("name", "") + " \"" + text + "\"");
  }
  for (const auto& missing : dump["globals"]["words"]["missing"])
    raw.insert(screen + ": looked up but not in the template: \"" + missing.get<std::string>() + "\"");
}

std::string RunGame(const TempDir& dir, const std::string& scene, const std::string& script) {
  const auto file = dir.path() / (scene + ".script");
  std::ofstream(file) << script;
  const auto log = dir.path() / (scene + ".log");
  const std::string command = std::string("SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ") +
                              "xvfb-run -a -s '-screen 0 1032x600x24' " + FLYCAR_EXE + " --language xx --offline --frame-time 0.0166667 --scene " +
                              scene + " --data-dir '" + (dir.path() / "data").string() + "' --script '" + file.string() +
                              "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream output;
  output << std::ifstream(log).rdbuf();
  EXPECT_EQ(status, 0) << output.str();
  return output.str();
}

TEST(PseudoLanguageTest, EveryTextComesFromTheCatalogueAndFitsItsBox) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  auto at = [&](const char* name) { return (dir.path() / (std::string(name) + ".json")).string(); };
  RunGame(dir, "Startup", std::string("frames 90\ndump ") + at("startup") + "\nquit\n");
  RunGame(dir, "Splash",
      std::string("frames 100\ndump ") + at("title") + "\nclick BT_Play_Click\nframes 60\ndump " + at("cars") +
          "\nclick Choose_Car_Next_Click\nframes 60\ndump " + at("modes") + "\nquit\n");
  RunGame(dir, "Main",
      std::string("frames 30\npress F1\nframes 2\nrelease F1\nframes 5\ndump ") + at("card") +
          "\npress Return\nframes 2\nrelease Return\nframes 60\ndump " + at("level") +
          "\nclick pauseClick\nframes 5\ndump " + at("pause") + "\nquit\n");
  std::set<std::string> raw, overflowing;
  for (const char* screen : {"startup", "title", "cars", "modes", "card", "level", "pause"}) {
    ASSERT_TRUE(std::filesystem::exists(at(screen))) << screen;
    Check(ReadDump(at(screen)), screen, raw, overflowing);
  }
  std::string rawList, overflowList;
  for (const auto& r : raw) rawList += "\n  " + r;
  for (const auto& o : overflowing) overflowList += "\n  " + o;
  EXPECT_TRUE(raw.empty()) << "texts not from the catalogue:" << rawList;
  EXPECT_TRUE(overflowing.empty()) << "labels too small for a longer language:" << overflowList;
}

}  // namespace
}  // namespace flycar::test
