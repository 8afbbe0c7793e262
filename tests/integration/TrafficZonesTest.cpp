#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/render/Render.h"
#include "game/scenes/TrafficModels.h"
#include "game/traffic/AICarDriving.h"
#include "game/traffic/Trigger.h"
#include "integration/LevelFixture.h"
#include "plugins/vehicle/FollowCamera.h"

namespace flycar::test {
namespace {

// Traffic is shown and hidden by its activation zones out of the player's sight: wherever the
// player's car touches a zone's edge, the camera behind it sees no car of that zone's group
// through the fog. Every group has cars, every car a zone.
TEST_F(LevelTest, EveryTrafficCarIsShownAndHiddenInTheFog) {
  RegisterGame({.trafficPerSegment = 18});
  StartLevel(0);
  const FollowCamera* camera = world->FindComponent<FollowCamera>();
  ASSERT_NE(camera, nullptr);
  // Camera to the player's car's far end, and the longest traffic car's half length.
  const float reach = std::hypot(camera->distance, camera->height) + 2.1f;
  float halfLength = 0.0f;
  for (int n = 1; n <= traffic::kModels; ++n) halfLength = std::max(halfLength, traffic::ModelOf(n).size.z * 0.5f);

  int zones = 0, cars = 0;
  for (const auto& root : world->roots())
    for (Trigger* zone : root->GetComponentsInChildren<Trigger>(true)) {
      ++zones;
      ASSERT_TRUE(zone->AICars);
      const Node& n = zone->node();
      const auto* box = n.GetComponent<BoxCollider>();
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isTrigger());
      const glm::vec3 lo = n.position() + box->center() - box->size() * 0.5f;
      const glm::vec3 hi = n.position() + box->center() + box->size() * 0.5f;
      const auto group = zone->AICars->GetComponentsInChildren<AICarDriving>(true);
      EXPECT_FALSE(group.empty());
      for (const AICarDriving* car : group) {
        ++cars;
        const glm::vec3 p = car->node().position();
        const float inside = std::min({p.x - lo.x, hi.x - p.x, p.z - lo.z, hi.z - p.z});
        EXPECT_GT(inside - halfLength - reach, Render::fogEnd) << car->node().name() << " at " << p.x << ", " << p.z;
      }
    }
  EXPECT_EQ(zones, 9 * 9);
  EXPECT_EQ(cars, 9 * 18);
}

}  // namespace
}  // namespace flycar::test
