/*
 * These tests place a ground segment and a car, step simulated time and read where the segment
 * ends up. Build sets up the scene, and no time passes until the test steps it, so a test can
 * still change the car before the segment looks for it. The segment must follow the car in jumps
 * as long as its ground box, 1100.24 along x and 1320.62 along z, taking its child with it.
 */
#include "engine/physics/BoxCollider.h"
#include "game/level/MapPooling.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class Pooling : public test::WorldTest {
 protected:
  // A segment at the origin with a ground box and a child, and the player's car at an offset.
  void Build(const glm::vec3& player) {
    segment = &world->CreateNode("Segment");
    ground = &segment->AddComponent<BoxCollider>(glm::vec3(1100.24f, 1.0f, 1320.62f));
    child = &segment->CreateChild("Building");
    child->SetLocalPosition({10.0f, 5.0f, 20.0f});
    pooling = &segment->AddComponent<MapPooling>();
    car = &world->CreateNode("car");
    // The car is found by this tag; the last test takes it away to leave the segment without a
    // target.
    car->SetTag("Player");
    car->SetPosition(player);
  }
  Node* segment = nullptr;
  Node* child = nullptr;
  Node* car = nullptr;
  BoxCollider* ground = nullptr;
  MapPooling* pooling = nullptr;
};

struct PoolCase {
  glm::vec3 player;
  glm::vec3 afterFirstPass;
};

class PoolingTable : public Pooling, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolingTable, JumpsOnePeriodPerAxisWhenTheCarIsFartherThan750) {
  const PoolCase& c = GetParam();
  Build(c.player);
  Seconds(0.15);
  EXPECT_FALSE(pooling->goPlayer);  // the car is looked up 0.2 s after start
  Seconds(0.1);
  ASSERT_TRUE(pooling->goPlayer);
  EXPECT_NEAR(segment->position().x, c.afterFirstPass.x, 1e-3f);
  EXPECT_NEAR(segment->position().z, c.afterFirstPass.z, 1e-3f);
  EXPECT_EQ(segment->position().y, 0.0f);
  EXPECT_NEAR(glm::distance(child->position(), segment->position() + glm::vec3(10.0f, 5.0f, 20.0f)), 0.0f, 1e-3f);
  EXPECT_TRUE(ground->enabled());
  EXPECT_EQ(pooling->PlayerPositionZ, c.player.z);
}

// The limit is exclusive: at 750 the segment stays, at 751 it jumps one box length towards the
// car. The last row shows that both axes can jump in the same pass.
INSTANTIATE_TEST_SUITE_P(Table, PoolingTable,
                         ::testing::Values(PoolCase{{0, 0, 751}, {0, 0, 1320.62f}},
                                           PoolCase{{0, 0, 750}, {0, 0, 0}},
                                           PoolCase{{0, 0, -751}, {0, 0, -1320.62f}},
                                           PoolCase{{751, 0, 0}, {1100.24f, 0, 0}},
                                           PoolCase{{-750, 0, 0}, {0, 0, 0}},
                                           PoolCase{{-751, 0, 0}, {-1100.24f, 0, 0}},
                                           PoolCase{{800, 0, -900}, {1100.24f, 0, -1320.62f}}));

TEST_F(Pooling, ChecksOnceASecondAndJumpsAtMostOncePerAxisAPass) {
  // Passes fall at about 0.2, 1.2, 2.2 and 3.2 s. The distance shrinks from 3000 to 1899.76, then
  // 799.52, still over 750, then 300.72 past the car, so the fourth pass moves nothing.
  Build({3000.0f, 0.0f, 0.0f});
  Seconds(0.25);
  EXPECT_NEAR(segment->position().x, 1100.24f, 1e-3f);
  Seconds(0.9);
  EXPECT_NEAR(segment->position().x, 1100.24f, 1e-3f);
  Seconds(0.2);
  EXPECT_NEAR(segment->position().x, 2200.48f, 1e-3f);
  Seconds(1.0);
  EXPECT_NEAR(segment->position().x, 3300.72f, 2e-3f);
  Seconds(1.0);
  EXPECT_NEAR(segment->position().x, 3300.72f, 2e-3f);  // now within 750
}

TEST_F(Pooling, WithoutAPlayerCarTheSegmentStaysAndSaysSo) {
  Build({0.0f, 0.0f, 2000.0f});
  car->SetTag("Untagged");
  Seconds(3.0);
  EXPECT_EQ(segment->position(), glm::vec3(0.0f));
  EXPECT_EQ(Log::Count("found no active object tagged \"Player\""), 1);
}

}  // namespace
}  // namespace flycar
