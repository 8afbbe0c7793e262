// Blob shadows lie on what is under the car: the street, a pavement, or a roof when flying,
// wherever the city's segments have jumped to.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/MeshRenderer.h"
#include "game/scenes/BlobShadow.h"
#include "game/scenes/CityBuilder.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class BlobShadowTest : public test::WorldTest {};

TEST_F(BlobShadowTest, GroundUnderAPointIsStreetPavementOrTheRoofOfTheBuildingThere) {
  city::BuildCity(*world);
  Node* buildings = world->Find("Buildings");
  ASSERT_TRUE(buildings);
  ASSERT_FALSE(buildings->children().empty());
  const Node& building = *buildings->children().front();
  const float height = building.GetComponent<BoxCollider>()->size().y;
  const glm::vec3 top = building.position() + glm::vec3(0.0f, height * 0.5f, 0.0f);
  struct Case {
    glm::vec3 point;
    float ground;
  };
  const Case cases[] = {
      {{0.0f, 5.0f, 10.0f}, 0.0f},                                      // the street the car starts on
      {{city::kSpacingX * 4, 50.0f, 33.0f}, 0.0f},                      // a street far off
      {{city::StreetX(1) + 11.0f, 1.0f, city::StreetZ(1) + 40.0f}, 0.2f},  // the pavement beside it
      {{top.x, top.y + 20.0f, top.z}, height},                          // a roof
      {{top.x + city::kPeriodX, 300.0f, top.z - 2 * city::kPeriodZ}, height},  // the same roof a period on
  };
  for (const Case& c : cases) EXPECT_NEAR(city::GroundHeightAt(c.point), c.ground, 1e-3f) << c.point.x << ", " << c.point.z;
}

TEST_F(BlobShadowTest, FollowsTheCarFlatOnTheGroundAndFadesAsItClimbs) {
  Node& car = world->CreateNode("car");
  car.SetPosition({3.0f, 0.3f, 4.0f});
  car.SetEulerAngles({20.0f, 90.0f, 10.0f});  // pitched and rolled: the shadow keeps the heading only
  BlobShadow& shadow = BlobShadow::AddTo(car, {2.0f, 4.0f});
  Frames(1);
  const Node& n = shadow.node();
  EXPECT_NEAR(n.position().x, 3.0f, 1e-4f);
  EXPECT_NEAR(n.position().y, 0.05f, 1e-4f);
  EXPECT_NEAR(n.position().z, 4.0f, 1e-4f);
  EXPECT_NEAR(n.Up().y, 1.0f, 1e-4f);
  EXPECT_NEAR(n.Forward().x, 1.0f, 1e-3f);
  const float lowWidth = n.lossyScale().x;
  EXPECT_NEAR(lowWidth, 2.0f, 0.05f);

  car.SetPosition({3.0f, 30.0f, 4.0f});
  Frames(1);
  EXPECT_NEAR(n.position().y, 0.05f, 1e-4f);
  EXPECT_LT(n.lossyScale().x, lowWidth * 0.9f);
  EXPECT_TRUE(n.GetComponent<MeshRenderer>()->enabled());
  car.SetPosition({3.0f, shadow.fadeHeight + 5.0f, 4.0f});
  Frames(1);
  EXPECT_FALSE(n.GetComponent<MeshRenderer>()->enabled());
}

}  // namespace
}  // namespace flycar
