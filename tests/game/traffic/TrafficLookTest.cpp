#include <cmath>

#include <gtest/gtest.h>

#include "engine/Check.h"
#include "engine/render/MeshRenderer.h"
#include "game/scenes/BlobShadow.h"
#include "game/traffic/TrafficFixture.h"
#include "game/vehicle/WheelAlignment.h"

namespace flycar::test {
namespace {

// The wheel model under a wheel of the car, which must follow that wheel.
WheelAlignment& ModelOf(const Wheel& wheel) {
  Node* model = wheel.node().Child("WheelModel");
  FLYCAR_CHECK(model != nullptr, "a traffic wheel without its model");
  auto* alignment = model->GetComponent<WheelAlignment>();
  FLYCAR_CHECK(alignment != nullptr, "a wheel model without WheelAlignment");
  return *alignment;
}

// Heading of a wheel model off its wheel, in degrees (positive toward the car's right).
float YawOff(const Wheel& wheel) {
  const glm::quat off = glm::inverse(wheel.node().rotation()) * ModelOf(wheel).node().rotation();
  const glm::vec3 forward = off * glm::vec3(0.0f, 0.0f, 1.0f);
  return glm::degrees(std::atan2(forward.x, forward.z));
}

TEST_F(TrafficTest, FrontWheelModelsTurnWithTheSteerAngleAndTheRearOnesStayStraight) {
  // The waypoint sits well to the left: the front wheels steer toward it.
  Waypoint({-40.0f, 0.0f, 20.0f});
  driver->currentObj = 1;
  Frames(1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ModelOf(WheelAt(i)).correspondingCollider.get(), &WheelAt(i)) << i;
  const float steer = WheelAt(0).steerAngle;
  ASSERT_LT(steer, -20.0f);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(YawOff(WheelAt(i)), steer, 1.0f) << i;
  for (int i = 2; i < 4; ++i) EXPECT_NEAR(YawOff(WheelAt(i)), 0.0f, 0.5f) << i;
}

TEST_F(TrafficTest, WheelModelsRollByTheDistanceDriven) {
  Waypoint({0.0f, 0.0f, 300.0f});
  Frames(60);
  const float startZ = car->position().z;
  float start[4];
  for (int i = 0; i < 4; ++i) start[i] = ModelOf(WheelAt(i)).rotationValue;
  Seconds(3.0);
  const float travelled = car->position().z - startZ;
  ASSERT_GT(travelled, 10.0f);
  // Rolling without slip: one turn per circumference travelled.
  const float expected = travelled / (2.0f * 3.14159265f * WheelAt(0).radius()) * 360.0f;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(ModelOf(WheelAt(i)).rotationValue - start[i], expected, expected * 0.1f) << i;
}

// Every model's wheels are copies of one mesh and material (one draw for all traffic wheels),
// sized to the model's wheels and standing on the street; one blob shadow lies under each car.
TEST_F(TrafficTest, EveryModelStandsOnSharedWheelsOverItsShadow) {
  Node& parent = world->CreateNode("MoreCars");
  Node* cars[traffic::kModels];
  for (int n = 1; n <= traffic::kModels; ++n)
    cars[n - 1] = &traffic::BuildTrafficCar(parent, n, {20.0f * static_cast<float>(n), 0.05f, 0.0f}, 30.0f);
  Frames(90);
  for (int n = 1; n <= traffic::kModels; ++n) {
    SCOPED_TRACE(n);
    const Node& c = *cars[n - 1];
    const float radius = traffic::ModelOf(n).wheelRadius;
    const auto wheels = c.GetComponentsInChildren<Wheel>();
    ASSERT_EQ(wheels.size(), 4u);
    for (const Wheel* w : wheels) {
      const Node& model = ModelOf(*w).node();
      const auto* renderer = model.GetComponent<MeshRenderer>();
      ASSERT_NE(renderer, nullptr);
      EXPECT_EQ(renderer->mesh, traffic::WheelMesh());
      EXPECT_EQ(renderer->material, traffic::ModelMaterial());
      // The mesh has radius 1: the model's scale makes it the wheel's, its centre that high.
      EXPECT_NEAR(model.lossyScale().y, radius, 1e-4f);
      EXPECT_NEAR(model.lossyScale().z, radius, 1e-4f);
      EXPECT_NEAR(model.position().y, radius, 0.05f) << "the tyre touches the street";
    }
    const auto shadows = c.GetComponentsInChildren<BlobShadow>();
    ASSERT_EQ(shadows.size(), 1u);
    const Node& shadow = shadows[0]->node();
    EXPECT_EQ(shadow.GetComponent<MeshRenderer>()->mesh, cars[0]->GetComponentInChildren<BlobShadow>()->node().GetComponent<MeshRenderer>()->mesh);
    EXPECT_NEAR(shadow.position().x, c.position().x, 0.01f);
    EXPECT_NEAR(shadow.position().z, c.position().z, 0.01f);
    EXPECT_NEAR(shadow.position().y, 0.05f, 0.01f);
  }
}

}  // namespace
}  // namespace flycar::test
