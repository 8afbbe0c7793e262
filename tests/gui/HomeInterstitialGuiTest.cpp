// Home from the level in a real window under Xvfb: the interstitial it shows is drawn over the
// menu's fade, as bright as the same ad shown from the title screen, and the fade beneath it
// clears although the ad stops the game's clock.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/render/Texture.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

const nlohmann::json* FindNode(const nlohmann::json& nodes, const std::string& name) {
  for (const auto& n : nodes) {
    if (n["name"] == name) return &n;
    if (const auto* found = FindNode(n["children"], name)) return found;
  }
  return nullptr;
}

const nlohmann::json& Component(const nlohmann::json& node, const std::string& type) {
  for (const auto& c : node["components"])
    if (c["type"] == type) return c;
  static const nlohmann::json none;
  return none;
}

// Mean luminance of a frame, 0..255.
double MeanLuminance(const Texture& t) {
  double sum = 0.0;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      const std::uint32_t p = t.PixelAt(x, y);
      sum += 0.2126 * (p & 0xFF) + 0.7152 * ((p >> 8) & 0xFF) + 0.0722 * ((p >> 16) & 0xFF);
    }
  return sum / (static_cast<double>(t.width()) * t.height());
}

struct Shot {
  std::shared_ptr<Texture> picture;
  nlohmann::json state;
  std::string log;
};

// Runs the game from `scene` with the script steps, a screenshot, the steps after it and a dump.
Shot RunGame(const TempDir& dir, const std::string& name, const std::string& scene, const std::string& steps,
             const std::string& after) {
  const auto data = dir.path() / (name + "-data");
  const auto png = dir.path() / (name + ".png"), json = dir.path() / (name + ".json");
  const auto script = dir.path() / (name + ".script"), log = dir.path() / (name + ".log");
  const std::string exe = std::string("'") + FLYCAR_EXE + "' --data-dir '" + data.string() + "' ";
  // The controls card has been seen: it would take the first tap in the level.
  EXPECT_EQ(std::system((exe + "settings set ControlsCardSeen 1 >/dev/null").c_str()), 0);
  std::ofstream(script) << steps << "screenshot " << png.string() << "\n" << after << "dump " << json.string() << "\nquit\n";
  const std::string command = "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1032x600x24' " +
                              exe + "--scene " + scene + " --script '" + script.string() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  Shot shot;
  std::stringstream output;
  output << std::ifstream(log).rdbuf();
  shot.log = output.str();
  EXPECT_EQ(status, 0) << shot.log;
  shot.picture = Texture::Load(png);
  std::ifstream in(json);
  if (in) shot.state = nlohmann::json::parse(in, nullptr, false);
  return shot;
}

TEST(HomeInterstitialGuiTest, TheAdAfterHomeIsDrawnOverTheMenusFadeWhichClearsUnderIt) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  // The same first interstitial, half a second after it shows: from the level's home button (the
  // menu loads under it, its fade still half way) and from the car selection's back button. The
  // state is dumped 1.5 s later, when the menu's fade has had its 1.25 s.
  const Shot home =
      RunGame(dir, "home", "Main", "wait 1\nclick pauseClick\nframes 2\nclick homeClick\nwait 0.5\n", "wait 1.5\n");
  const Shot title = RunGame(dir, "title", "Splash", "wait 1\nclick BT_Play_Click\nframes 2\nclick Choose_Car_Back_Click\nwait 0.5\n",
                             "wait 1.5\n");
  ASSERT_TRUE(home.picture && title.picture) << home.log << title.log;
  ASSERT_TRUE(home.state.is_object() && title.state.is_object());
  EXPECT_EQ(home.state["scene"], "Splash");
  const auto* homeAd = FindNode(home.state["nodes"], "AdInterstitial");
  const auto* titleAd = FindNode(title.state["nodes"], "AdInterstitial");
  ASSERT_TRUE(homeAd && titleAd) << "no interstitial on screen";
  ASSERT_EQ(Component(*homeAd, "AdOverlayView")["creative"], Component(*titleAd, "AdOverlayView")["creative"]);

  const double lit = MeanLuminance(*home.picture), reference = MeanLuminance(*title.picture);
  EXPECT_GT(reference, 30.0);  // the creative is a bright picture, not a dark screen
  EXPECT_NEAR(lit, reference, reference * 0.05) << "the ad after home is darker than the same ad from the title";

  const auto* fade = FindNode(home.state["nodes"], "Fading");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(Component(*fade, "Fading")["alpha"].get<double>(), 0.0);
  EXPECT_EQ(home.state["globals"]["timeScale"].get<double>(), 0.0);  // the ad still holds the clock
}

}  // namespace
}  // namespace flycar::test
