// The checkpoints' list of themselves: the same nodes, in the same order, as a walk of the
// whole world from the last root (what the displays that show checkpoints relied on).
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/World.h"
#include "game/level/CheckPointScript.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

// The walk the list stands in for: a stack of roots, each node's children pushed in order.
std::vector<Node*> Walk(const World& world) {
  std::vector<Node*> out, stack;
  for (const auto& root : world.roots()) stack.push_back(root.get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->GetComponent<CheckPointScript>()) out.push_back(n);
    for (const auto& child : n->children()) stack.push_back(child.get());
  }
  return out;
}

class CheckPointListTest : public test::WorldTest {};

TEST_F(CheckPointListTest, MatchesTheWalkOfTheWorldThroughChangesOfTheTree) {
  // Roots and children created out of the walk's order, nested checkpoints, an inactive subtree,
  // a node with two checkpoints (listed once) and one moved under another parent.
  Node& a = world->CreateNode("a");
  Node& b = world->CreateNode("b");
  b.AddComponent<CheckPointScript>();
  Node& a1 = a.CreateChild("a1");
  Node& a2 = a.CreateChild("a2");
  a2.AddComponent<CheckPointScript>();
  a1.AddComponent<CheckPointScript>();
  a1.CreateChild("a1x").AddComponent<CheckPointScript>();
  a.AddComponent<CheckPointScript>();
  Node& off = b.CreateChild("off");
  off.SetActive(false);
  off.AddComponent<CheckPointScript>();
  off.AddComponent<CheckPointScript>();
  world->CreateNode("plain").CreateChild("below").AddComponent<CheckPointScript>();
  Frames(1);
  ASSERT_EQ(Walk(*world).size(), 7u);
  EXPECT_EQ(CheckPointScript::NodesInWalkOrder(*world), Walk(*world));

  a2.SetParent(&off);
  world->Destroy(a1);
  Frames(1);
  ASSERT_EQ(Walk(*world).size(), 5u);
  EXPECT_EQ(CheckPointScript::NodesInWalkOrder(*world), Walk(*world));
}

}  // namespace
}  // namespace flycar
