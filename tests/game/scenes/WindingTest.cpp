// The meshes the game builds (the city, the player's cars, the traffic, the menu's showcase)
// wind their triangles counter-clockwise about their normals, so the renderer can drop back
// faces without holes in the picture.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/Node.h"
#include "engine/render/MeshRenderer.h"
#include "game/Game.h"
#include "support/TestWorld.h"
#include "support/Winding.h"

namespace flycar {
namespace {

class WindingTest : public test::WorldTest {};

TEST_F(WindingTest, EveryMeshOfTheLevelAndTheMenuFacesItsNormals) {
  RegisterGame();
  for (const char* scene : {"Main", "Splash"}) {
    ASSERT_TRUE(world->LoadSceneNow(scene)) << scene;
    Frames(2);
    std::set<const Mesh*> seen;
    for (const auto& root : world->roots())
      for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>(true)) {
        for (const Mesh* mesh : {r->mesh.get(), r->farMesh.get()}) {
          if (!mesh || !seen.insert(mesh).second) continue;
          EXPECT_EQ(test::MiswoundTriangles(*mesh), 0u)
              << scene << ": " << r->node().name() << " under " << (r->node().parent() ? r->node().parent()->name() : "");
        }
      }
    EXPECT_GT(seen.size(), 10u) << scene;
  }
}

}  // namespace
}  // namespace flycar
