/*
 * Tests what an explosion leaves behind: the push on its pieces, their timed removal and the
 * templates that combine both. Small nodes built by hand check one component at a time, and the
 * last tests make the registered game templates and watch them fly and vanish. Tests that need
 * moving bodies install a PhysicsWorld first. A separate test feeds a recording drawer to
 * DrawGizmo and compares the lines and spheres it receives.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Templates.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "game/Game.h"
#include "game/traffic/Blast.h"
#include "game/traffic/DestroyBom.h"
#include "game/traffic/DrawGizmo.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

using Hazards = WorldTest;

TEST_F(Hazards, BlastPushesAMassOfOneStraightUpAtFiveWhateverItsRotation) {
  PhysicsWorld::Install(*world);
  struct Case {
    float mass;
    glm::vec3 euler;
    float up;
  };
  // The push is an impulse of 5, so the speed is 5 / mass: 5.0 for mass 1 and 2.5 for mass 2. The
  // rotations show that it acts along the world's up axis and not the body's own.
  const Case cases[] = {{1.0f, {0, 0, 0}, 5.0f}, {1.0f, {90, 0, 0}, 5.0f}, {1.0f, {30, 200, 75}, 5.0f},
                        {2.0f, {0, 45, 180}, 2.5f}};
  std::vector<RigidBody*> bodies;
  float x = 0.0f;
  for (const Case& c : cases) {
    Node& n = world->CreateNode("Debris");
    // Bodies stand 5 units apart, so they cannot touch and disturb each other's velocity.
    n.SetPosition({x += 5.0f, 10.0f, 0.0f});
    n.SetEulerAngles(c.euler);
    n.AddComponent<BoxCollider>(glm::vec3(0.4f, 0.2f, 0.3f));
    auto& body = n.AddComponent<RigidBody>();
    body.SetMass(c.mass);
    body.SetUseGravity(false);  // only the push moves it
    n.AddComponent<Blast>();
    bodies.push_back(&body);
  }
  Frames(3);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const glm::vec3 v = bodies[i]->velocity();
    EXPECT_NEAR(v.y, cases[i].up, 1e-3f) << i;
    EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), 0.0f, 1e-3f) << i;
  }
  Frames(30);  // one push only
  // Without gravity the speed must stay at 5; a push repeated each frame would have raised it.
  EXPECT_NEAR(bodies[0]->velocity().y, 5.0f, 1e-3f);
}

TEST_F(Hazards, DestroyBomObjectLivesExactlyTwoSecondsOfGameTime) {
  Templates::Register("Puff", [](Node& root) { root.AddComponent<DestroyBom>(); });
  Frames(5);
  const double created = Time::now;
  const Ref<Node> puff = Instantiate("Puff");
  ASSERT_TRUE(puff);
  // The small allowance absorbs rounding in the summed frame times; without it the loop could ask
  // for one frame too many and fail on an object removed on time.
  while (Time::now < created + 2.0 - 1e-9) {
    ASSERT_TRUE(puff) << "gone early, at " << Time::now - created;
    Frames(1);
  }
  EXPECT_FALSE(puff) << "still there at " << Time::now - created;
  // Paused game time holds it.
  const Ref<Node> held = Instantiate("Puff");
  Time::scale = 0.0f;
  // At scale 0 these frames add no game time, so the two seconds have yet to run when the scale
  // returns to 1.
  Frames(300);
  EXPECT_TRUE(held);
  Time::scale = 1.0f;
  Seconds(2.05);
  EXPECT_FALSE(held);
}

// Records what a gizmo draws.
struct Recorder : GizmoDrawer {
  struct Line {
    glm::vec3 from, to;
  };
  // The lists run in parallel: colors[i] belongs to lines[i], and radii[i] to spheres[i].
  std::vector<Line> lines;
  std::vector<glm::vec3> spheres;
  std::vector<float> radii;
  std::vector<glm::vec4> colors;
  void Line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& c) override {
    lines.push_back({a, b});
    colors.push_back(c);
  }
  void WireSphere(const glm::vec3& c, float r, const glm::vec4&) override {
    spheres.push_back(c);
    radii.push_back(r);
  }
};

TEST_F(Hazards, DrawGizmoJoinsTheHierarchyDepthFirstWithoutItself) {
  Node& path = world->CreateNode("Path");
  path.SetPosition({100.0f, 0.0f, 0.0f});
  auto& gizmo = path.AddComponent<DrawGizmo>();
  EXPECT_EQ(gizmo.rayColor, glm::vec4(1.0f));
  path.CreateChild("A").SetLocalPosition({0, 0, 1});

  Recorder one;
  gizmo.OnDrawGizmos(one);
  // A single child has no partner to be joined to, so nothing is drawn.
  EXPECT_TRUE(one.lines.empty());
  EXPECT_TRUE(one.spheres.empty());

  path.CreateChild("B").SetLocalPosition({0, 0, 2});
  path.CreateChild("C").SetLocalPosition({3, 0, 2});
  gizmo.rayColor = {1, 0, 0, 1};
  Recorder three;
  gizmo.OnDrawGizmos(three);
  // Three children make two joins, A to B and B to C, with a sphere at the far end of each.
  // Positions are in world space: A at local z = 1 under a parent at x = 100 gives (100, 0, 1).
  ASSERT_EQ(three.lines.size(), 2u);
  ASSERT_EQ(three.spheres.size(), 2u);
  EXPECT_EQ(three.lines[0].from, glm::vec3(100, 0, 1));
  EXPECT_EQ(three.lines[0].to, glm::vec3(100, 0, 2));
  EXPECT_EQ(three.lines[1].to, glm::vec3(103, 0, 2));
  EXPECT_EQ(three.spheres[0], glm::vec3(100, 0, 2));
  EXPECT_EQ(three.spheres[1], glm::vec3(103, 0, 2));
  EXPECT_EQ(three.radii[0], 0.1f);
  EXPECT_EQ(three.colors[1], glm::vec4(1, 0, 0, 1));
  // The node that carries the gizmo is left out, so only A, B and C are counted.
  EXPECT_EQ(gizmo.path.size(), 3u);
}

// The real explosion templates: every piece that is thrown carries Blast and DestroyBom, and
// the whole object is gone 2 s after it was made.
TEST_F(Hazards, ExplosionTemplatesFlyApartAndClearAway) {
  PhysicsWorld::Install(*world);
  RegisterGame();
  Node& ground = world->CreateNode("Street");
  // Half the box's height below zero, which puts the street's surface at y = 0, where the
  // templates are made.
  ground.SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>(glm::vec3(100, 1, 100));
  std::vector<std::string> names = {"Bomb_Blast"};
  for (int n = 1; n <= 5; ++n) names.push_back("car_" + std::to_string(n) + "Blast");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Ref<Node> made = Instantiate(name, {0, 0, 0});
    ASSERT_TRUE(made);
    const auto pieces = made->GetComponentsInChildren<Blast>();
    EXPECT_GE(pieces.size(), 4u);
    for (Blast* piece : pieces) {
      EXPECT_NE(piece->node().GetComponent<RigidBody>(), nullptr);
      EXPECT_NE(piece->node().GetComponent<DestroyBom>(), nullptr);
    }
    Frames(20);
    // Guards the walk over the children below, which needs the object to be still there.
    ASSERT_TRUE(made);
    float highest = 0.0f;
    // The pieces are looked up again after the frames instead of reusing the earlier pointers,
    // which would dangle if a piece had gone.
    for (Blast* piece : made->GetComponentsInChildren<Blast>()) highest = std::max(highest, piece->node().position().y);
    EXPECT_GT(highest, 2.0f) << "the pieces fly up";
    // Added to the 20 frames above, this runs past the two-second lifetime.
    Seconds(2.0);
    EXPECT_FALSE(made);
  }
}

TEST_F(Hazards, PlayerWrecksKeepTheirHullWhileTheirPiecesClearAway) {
  PhysicsWorld::Install(*world);
  RegisterGame();
  const Ref<Node> wreck = Instantiate("fly_car_2Blast");
  ASSERT_TRUE(wreck);
  EXPECT_FALSE(wreck->GetComponentsInChildren<Blast>().empty());
  // A little over the two seconds that the pieces live; the root has to outlast them.
  Seconds(2.2);
  ASSERT_TRUE(wreck);  // the level hides it at a continue
  EXPECT_TRUE(wreck->GetComponentsInChildren<Blast>().empty());
}

}  // namespace
}  // namespace flycar::test
