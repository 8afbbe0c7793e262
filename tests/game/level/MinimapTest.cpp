// The minimap's mapping from the world to its pixels, the choice of north up kept in the
// settings, and the way-to-the-checkpoint arrow's placement at the screen's edge.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/Settings.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/level/CheckpointMarker.h"
#include "game/level/Minimap.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

TEST(MinimapProjectionTest, WorldPointsLandOnTheirPixels) {
  struct Case {
    glm::vec2 centre;
    float heading;
    bool turns;
    glm::vec3 world;
    glm::vec2 pixel;
  };
  // A 200 × 100 map at (10, 20), 2 m a pixel: its middle is pixel (110, 70).
  const Case cases[] = {
      {{0, 0}, 0.0f, false, {0, 5, 0}, {110, 70}},          // the centre; height does not count
      {{0, 0}, 0.0f, false, {20, 0, 0}, {120, 70}},         // east is right
      {{0, 0}, 0.0f, false, {0, 0, 30}, {110, 55}},         // north is up
      {{100, -50}, 0.0f, false, {80, 0, -40}, {100, 65}},   // relative to the centre
      {{0, 0}, 137.0f, false, {0, 0, 30}, {110, 55}},       // north up: the heading does not turn it
      {{0, 0}, 90.0f, true, {20, 0, 0}, {110, 60}},         // facing east, east is up
      {{0, 0}, 90.0f, true, {0, 0, 20}, {100, 70}},         // and north is to the left
      {{0, 0}, -90.0f, true, {0, 0, 20}, {120, 70}},        // facing west, north is to the right
      {{0, 0}, 180.0f, true, {0, 0, 20}, {110, 80}},        // facing south, north is down
      {{5, 5}, 45.0f, true, {15, 0, 15}, {110, 70 - 14.142136f * 0.5f}},  // straight ahead
  };
  for (const Case& c : cases) {
    MinimapProjection p;
    p.centre = c.centre;
    p.heading = c.heading;
    p.turnsWithCar = c.turns;
    p.metresPerPixel = 2.0f;
    p.rect = Rect{10.0f, 20.0f, 200.0f, 100.0f};
    const glm::vec2 at = p.ToPixel(c.world);
    EXPECT_NEAR(at.x, c.pixel.x, 1e-3f) << c.heading << " " << c.world.x << "," << c.world.z;
    EXPECT_NEAR(at.y, c.pixel.y, 1e-3f) << c.heading << " " << c.world.x << "," << c.world.z;
    const glm::vec2 back = p.ToWorld(at);  // the map picture is laid with the inverse
    EXPECT_NEAR(back.x, c.world.x, 1e-3f);
    EXPECT_NEAR(back.y, c.world.z, 1e-3f);
  }
}

TEST(CheckpointMarkerTest, ArrowSitsAtTheEdgeTowardsATargetOutOfView) {
  const glm::vec2 screen(1000.0f, 600.0f);
  const float in = CheckpointMarker::kEdgeInset;
  struct Case {
    glm::vec2 target;
    bool behind;
    glm::vec2 position;
    float angle;
    bool inView;
  };
  const Case cases[] = {
      {{300, 200}, false, {300, 200}, 180.0f, true},        // in view: the marker sits on it
      {{2000, 300}, false, {1000 - in, 300}, 90.0f, false},  // far right
      {{500, -900}, false, {500, in}, 180.0f, false},        // below
      {{-500, 300}, false, {in, 300}, -90.0f, false},        // left
      {{500, 100}, true, {500, 600 - in}, 0.0f, false},      // behind, mirrored: ahead of it is up
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto p = CheckpointMarker::Place(c.target, c.behind, screen);
    EXPECT_EQ(p.inView, c.inView) << i;
    EXPECT_NEAR(p.position.x, c.position.x, 1e-2f) << i;
    EXPECT_NEAR(p.position.y, c.position.y, 1e-2f) << i;
    EXPECT_NEAR(p.angle, c.angle, 1e-3f) << i;
  }
  // Behind and off-centre: on the edge, on the line from the centre away from the mirror image.
  const auto p = CheckpointMarker::Place({300, 200}, true, screen);
  EXPECT_FALSE(p.inView);
  const glm::vec2 d = glm::normalize(p.position - screen * 0.5f);
  EXPECT_NEAR(d.x, glm::normalize(glm::vec2(200, 100)).x, 1e-4f);
  EXPECT_NEAR(d.y, glm::normalize(glm::vec2(200, 100)).y, 1e-4f);
  EXPECT_TRUE(std::abs(p.position.x - (1000 - in)) < 1e-2f || std::abs(p.position.y - (600 - in)) < 1e-2f);
}

class MinimapTest : public test::WorldTest {};

TEST_F(MinimapTest, AClickSwitchesNorthUpAndTheNextLevelKeepsIt) {
  auto build = [&] {
    Node& canvas = world->CreateNode("canvas");
    canvas.AddComponent<UiRect>().Stretch();
    return &Minimap::Build(canvas, PixelCanvas(4, 4).ToTexture("map", true), {0, 0}, {100, 100});
  };
  Minimap* map = build();
  Frames(1);
  EXPECT_FALSE(map->northUp);  // turning with the car until the player chooses
  map->node().GetComponent<Button>()->Click();
  EXPECT_TRUE(map->northUp);
  EXPECT_EQ(Settings::GetInt(Minimap::kNorthUpKey), 1);
  world->Destroy(*map->node().parent());
  Frames(1);
  map = build();
  Frames(1);
  EXPECT_TRUE(map->northUp);
  map->ToggleNorthUp();
  EXPECT_EQ(Settings::GetInt(Minimap::kNorthUpKey), 0);
}

}  // namespace
}  // namespace flycar
