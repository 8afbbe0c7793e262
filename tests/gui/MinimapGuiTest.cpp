// The level in a real window under Xvfb: the minimap shows the player's car where the car is,
// on its street, and the nearest checkpoint where the map's mapping puts it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/render/Texture.h"
#include "game/level/Minimap.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Depth-first search of the dump for the first node matching `match`.
const nlohmann::json* FindNode(const nlohmann::json& nodes, const std::function<bool(const nlohmann::json&)>& match) {
  for (const auto& n : nodes) {
    if (match(n)) return &n;
    if (const auto* found = FindNode(n["children"], match)) return found;
  }
  return nullptr;
}

void ForEachNode(const nlohmann::json& nodes, const std::function<void(const nlohmann::json&)>& f) {
  for (const auto& n : nodes) {
    f(n);
    ForEachNode(n["children"], f);
  }
}

glm::vec3 Vec(const nlohmann::json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

// Centroid of the pixels inside `area` (y down) that `match`, and their count.
std::pair<glm::vec2, int> Blob(const Texture& shot, const Rect& area, const std::function<bool(int, int, int)>& match) {
  glm::vec2 sum(0.0f);
  int count = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x) {
      const std::uint32_t p = shot.PixelAt(x, y);
      if (match(static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF))) {
        sum += glm::vec2(x + 0.5f, y + 0.5f);
        ++count;
      }
    }
  return {count ? sum / static_cast<float>(count) : sum, count};
}

TEST(MinimapGuiTest, PlayerMarkerSitsWhereTheCarIsAndTheCheckpointWhereTheMapPutsIt) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  const auto shotFile = dir.path() / "level.png", dumpFile = dir.path() / "state.json", log = dir.path() / "run.log";
  const auto script = dir.path() / "drive.script";
  // Drive a little way up the street and turn: the map turns with the car.
  std::ofstream(script) << "frames 20\nhold W 1.2\nhold D 0.8\nframes 5\nscreenshot " << shotFile.string()
                        << "\ndump " << dumpFile.string() << "\nquit\n";
  const std::string command = std::string("SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ") +
                              "xvfb-run -a -s '-screen 0 1032x600x24' " + FLYCAR_EXE + " --scene Main --traffic 0 --data-dir '" +
                              (dir.path() / "data").string() + "' --script '" + script.string() + "' > '" +
                              log.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(log);
  const auto shot = Texture::Load(shotFile);
  ASSERT_TRUE(shot) << ReadAll(log);
  const nlohmann::json dump = nlohmann::json::parse(ReadAll(dumpFile));
  const auto* car = FindNode(dump["nodes"], [](const nlohmann::json& n) { return n["name"] == "fly_car_1"; });
  const auto* map = FindNode(dump["nodes"], [](const nlohmann::json& n) { return n["name"] == "Minimap"; });
  ASSERT_TRUE(car && map);
  ASSERT_TRUE((*car)["active"].get<bool>());
  Rect area{};
  for (const auto& c : (*map)["components"])
    if (c["type"] == "UiRect") {
      // Canvas y up to screen y down, less the map's frame.
      const float x = c["rect"][0], y = c["rect"][1], w = c["rect"][2], h = c["rect"][3];
      area = Rect{x + 4.0f, static_cast<float>(shot->height()) - (y + h) + 4.0f, w - 8.0f, h - 8.0f};
    }
  ASSERT_GT(area.width, 50.0f);

  MinimapProjection p;
  p.rect = area;
  const glm::vec3 carAt = Vec((*car)["position"]);
  p.centre = {carAt.x, carAt.z};
  p.heading = Vec((*car)["euler"]).y;
  p.metresPerPixel = Minimap().metresAcross / area.width;
  ASSERT_GT(std::abs(std::remainder(p.heading, 360.0f)), 3.0f) << "the car has turned";

  // The player's marker: gold pixels, centred on the car's pixel. They are looked for just around
  // that pixel, as the checkpoint marker (gold too) may be drawn over the map when the gate lies
  // up and to the left; a player's marker drawn anywhere else finds none.
  const glm::vec2 expected = p.ToPixel(carAt);
  const Rect nearCar{expected.x - 18.0f, expected.y - 18.0f, 36.0f, 36.0f};
  const auto [marker, markerPixels] = Blob(*shot, nearCar, [](int r, int g, int b) { return r > 200 && g > 160 && b < 90; });
  ASSERT_GT(markerPixels, 20);
  EXPECT_NEAR(marker.x, expected.x, 2.5f);
  EXPECT_NEAR(marker.y, expected.y, 2.5f);
  // The map is laid under the marker as the city lies under the car: the street the car drives
  // up (along z through x = 0) is light, the block beside it dark.
  auto brightness = [&](const glm::vec3& world) {
    const glm::vec2 at = p.ToPixel(world);
    const std::uint32_t px = shot->PixelAt(static_cast<int>(at.x), static_cast<int>(at.y));
    return static_cast<int>(px & 0xFF) + static_cast<int>((px >> 8) & 0xFF) + static_cast<int>((px >> 16) & 0xFF);
  };
  // (The map is dimmer by night, so the street is compared with the blocks.)
  const int street = brightness({0.0f, 0.0f, carAt.z - 30.0f});
  EXPECT_GT(street, brightness({30.0f, 0.0f, carAt.z - 30.0f}) * 3 / 2);
  EXPECT_GT(street, brightness({-30.0f, 0.0f, carAt.z - 30.0f}) * 3 / 2);

  // The nearest checkpoint: a cyan dot where the projection puts its gate.
  glm::vec3 nearest(0.0f);
  float best = 1e9f;
  ForEachNode(dump["nodes"], [&](const nlohmann::json& n) {
    if (n["name"] != "CheckPoint" || !n["active"].get<bool>()) return;
    const glm::vec3 at = Vec(n["position"]);
    if (const float d = glm::length(at - carAt); d < best) {
      best = d;
      nearest = at;
    }
  });
  const glm::vec2 gate = p.ToPixel(nearest);
  ASSERT_TRUE(gate.x > area.x + 8 && gate.x < area.x + area.width - 8 && gate.y > area.y + 8 &&
              gate.y < area.y + area.height - 8)
      << "the nearest checkpoint is on the map";
  const Rect around{gate.x - 9.0f, gate.y - 9.0f, 18.0f, 18.0f};
  const auto [dot, dotPixels] = Blob(*shot, around, [](int r, int g, int b) { return r < 110 && g > 170 && b > 200; });
  ASSERT_GT(dotPixels, 10);
  EXPECT_NEAR(dot.x, gate.x, 2.0f);
  EXPECT_NEAR(dot.y, gate.y, 2.0f);
}

}  // namespace
}  // namespace flycar::test
