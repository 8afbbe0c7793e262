#include <glm/gtc/quaternion.hpp>

#include "support/TestWorld.h"

namespace flycar {
namespace {

using NodePlacement = test::WorldTest;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(NodePlacement, AxesFollowTheLeftHandedConvention) {
  Node& n = world->CreateNode("n");
  struct Case {
    glm::vec3 euler, forward, up;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},   // positive yaw turns +z toward +x
      {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},  // positive pitch lowers the nose
      {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    n.SetEulerAngles(c.euler);
    ExpectNear(n.Forward(), c.forward);
    ExpectNear(n.Up(), c.up);
  }
}

TEST_F(NodePlacement, EulerAnglesComposeYawPitchRollAndReadBackIn0To360) {
  Node& n = world->CreateNode("n");
  n.SetEulerAngles({30, 45, 60});
  const glm::quat expected = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)) *
                             glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)) *
                             glm::angleAxis(glm::radians(60.0f), glm::vec3(0, 0, 1));
  EXPECT_NEAR(std::abs(glm::dot(n.rotation(), expected)), 1.0f, 1e-5f);
  ExpectNear(n.EulerAngles(), {30, 45, 60}, 1e-3f);
  n.SetEulerAngles({-10, -90, 370});
  ExpectNear(n.EulerAngles(), {350, 270, 10}, 1e-3f);
}

TEST_F(NodePlacement, ChildPlacementFollowsParentAndInverseTransformPointUndoesIt) {
  Node& parent = world->CreateNode("car");
  parent.SetPosition({10, 0, 5});
  parent.SetEulerAngles({0, 90, 0});
  parent.SetLocalScale({2, 2, 2});
  Node& child = parent.CreateChild("wheel");
  child.SetLocalPosition({1, 0, 0});
  ExpectNear(child.position(), {10, 0, 3});  // local +x of a car turned 90° points to world -z
  ExpectNear(parent.InverseTransformPoint(child.position()), {1, 0, 0});
  parent.Translate({0, 0, 1});  // along its own forward (+x in the world)
  ExpectNear(parent.position(), {11, 0, 5});
  parent.Translate({0, 1, 0}, Space::World);
  ExpectNear(parent.position(), {11, 1, 5});
  const auto before = child.TransformVersion();
  parent.Rotate({0, 90, 0});
  EXPECT_NE(child.TransformVersion(), before);
  ExpectNear(child.Forward(), {0, 0, -1});

  // Placing the child in world terms in one call lands where the two calls land, and its own
  // children follow.
  Node& hub = child.CreateChild("hub");
  hub.SetLocalPosition({0, 1, 0});
  const glm::quat turn = EulerToQuat({0, 30, 0});
  child.SetPositionAndRotation({3, 4, 5}, turn);
  ExpectNear(child.position(), {3, 4, 5});
  ExpectNear(child.Forward(), turn * glm::vec3(0, 0, 1));
  ExpectNear(hub.position(), {3, 6, 5});  // the parent's scale of 2 on the hub's 1 up
}

TEST_F(NodePlacement, ReparentingKeepsTheWorldPlacement) {
  Node& a = world->CreateNode("a");
  a.SetPosition({5, 5, 5});
  Node& b = world->CreateNode("b");
  b.SetPosition({1, 2, 3});
  b.SetParent(&a);
  ExpectNear(b.position(), {1, 2, 3});
  ExpectNear(b.localPosition(), {-4, -3, -2});
  b.SetParent(nullptr);
  ExpectNear(b.position(), {1, 2, 3});
}

}  // namespace
}  // namespace flycar
