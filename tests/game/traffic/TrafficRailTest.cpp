#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/traffic/TrafficFixture.h"

namespace flycar::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The distance of a point from the closed polyline through the points (on the ground).
float FromLoop(const glm::vec3& p, const std::vector<glm::vec3>& loop) {
  float best = 1e9f;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const glm::vec2 a(loop[i].x, loop[i].z), b(loop[(i + 1) % loop.size()].x, loop[(i + 1) % loop.size()].z);
    const glm::vec2 q(p.x, p.z);
    const float t = std::clamp(glm::dot(q - a, b - a) / glm::dot(b - a, b - a), 0.0f, 1.0f);
    best = std::min(best, glm::distance(q, a + (b - a) * t));
  }
  return best;
}

// A car driven away from by the player goes onto rails, and back to physics when the player
// comes near again: through both hand-overs its position moves by no more than a frame's travel
// and its speed keeps on, and on rails it is out of the physics world.
TEST_F(TrafficTest, HandOverToRailsAndBackKeepsPositionAndSpeedContinuous) {
  Waypoint({0.0f, 0.0f, 400.0f});
  Node& player = PlayerBox({6.0f, 0.05f, -10.0f}, true).node();
  Seconds(4.0);
  ASSERT_FALSE(driver->onRails());
  ASSERT_GT(driver->Speed, 25.0f);

  glm::vec3 last = car->position();
  float lastSpeed = driver->Speed;
  int handOvers = 0;
  bool wasOnRails = false;
  auto frame = [&] {
    Frames(1);
    const glm::vec3 now = car->position();
    const float topSpeed = driver->TopSpeed / 3.6f;
    EXPECT_LT(glm::distance(now, last), topSpeed * 1.2f * kDt + 0.01f) << "frame " << Time::frame;
    EXPECT_NEAR(driver->Speed, lastSpeed, 1.5f) << "frame " << Time::frame;
    if (driver->onRails() != wasOnRails) ++handOvers;
    wasOnRails = driver->onRails();
    last = now;
    lastSpeed = driver->Speed;
  };
  player.SetPosition({6.0f, 0.05f, car->position().z - driver->railsBeyond - 5.0f});
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_TRUE(driver->onRails());
  EXPECT_FALSE(Body().enabled());
  EXPECT_GT(driver->Speed, 25.0f);
  // The wheels turn with the rail's speed.
  EXPECT_NEAR(WheelAt(2).rpm(), driver->rail().speed / (2.0f * 3.14159265f * WheelAt(2).radius()) * 60.0f, 1.0f);

  // Between the two distances nothing changes; nearer, the car is a physics car again.
  player.SetPosition({6.0f, 0.05f, car->position().z - (driver->railsBeyond + driver->physicsWithin) * 0.5f});
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(driver->onRails());
  player.SetPosition({6.0f, 0.05f, car->position().z - 20.0f});
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_FALSE(driver->onRails());
  EXPECT_TRUE(Body().enabled());
  EXPECT_EQ(handOvers, 2);
  EXPECT_GT(glm::length(Body().velocity()) * 3.6f, 25.0f);
}

// On rails the car drives its loop as the physics car would: round the rounded corners, close
// to the path all the way (once it has come onto it from its start beside the corner), through
// every waypoint in turn, at its top speed.
TEST_F(TrafficTest, CarOnRailsFollowsItsLoop) {
  // A 60 m square loop with its corners rounded, starting at the car.
  std::vector<glm::vec3> loop;
  const glm::vec2 corners[4] = {{0, 60}, {60, 60}, {60, 0}, {0, 0}};
  const glm::vec2 dirs[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  for (int side = 0; side < 4; ++side) {
    const glm::vec2 c = corners[side], in = dirs[side], out = dirs[(side + 1) % 4];
    for (float s = 10.0f; s < 50.0f; s += 10.0f) loop.emplace_back(c.x - in.x * (60 - s), 0.0f, c.y - in.y * (60 - s));
    const glm::vec2 centre = c - in * 8.0f + out * 8.0f;
    for (int k = 0; k <= 3; ++k) {
      const float t = glm::radians(30.0f * k);
      const glm::vec2 p = centre - out * (8.0f * std::cos(t)) + in * (8.0f * std::sin(t));
      loop.emplace_back(p.x, 0.0f, p.y);
    }
  }
  group->SetPosition(loop[0]);
  for (std::size_t i = 1; i < loop.size(); ++i) Waypoint(loop[i]);
  PlayerBox({0.0f, 0.05f, -400.0f}, true);

  std::vector<bool> reached(loop.size(), false);
  float farthest = 0.0f;
  for (int f = 0; f < 60 * 40; ++f) {
    Frames(1);
    ASSERT_TRUE(driver->onRails() || f < 2) << f;
    reached[static_cast<std::size_t>(driver->currentObj)] = true;
    if (f > 120) farthest = std::max(farthest, FromLoop(car->position(), loop));
  }
  EXPECT_TRUE(std::all_of(reached.begin(), reached.end(), [](bool r) { return r; }));
  EXPECT_LT(farthest, 1.5f);  // the physics car keeps within about 1 m of this loop too
  EXPECT_NEAR(driver->Speed, driver->TopSpeed, 0.5f);
  EXPECT_NEAR(car->position().y, 0.05f, 0.01f);
}

}  // namespace
}  // namespace flycar::test
