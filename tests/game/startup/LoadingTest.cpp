/*
 * Checks that the loading scene gives way to the scene named in the SceneName setting, and stays
 * when that name is empty or unregistered. The name is stored before the load because the request
 * goes out in the first frame.
 */
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "game/startup/Loading.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class LoadingScene : public test::WorldTest {
 protected:
  LoadingScene() {
    Scenes::Register("Loading", BuildLoadingScene);
    Scenes::Register("LoadingTarget", [](World& w) { w.CreateNode("target"); });
  }
};

TEST_F(LoadingScene, LoadsTheStoredSceneInPlaceOfItself) {
  Settings::SetString("SceneName", "LoadingTarget");
  ASSERT_TRUE(world->LoadSceneNow("Loading"));
  Frames(1);  // Start asks for the scene
  EXPECT_EQ(world->sceneName(), "Loading");
  Frames(1);  // applied at the start of the next frame
  EXPECT_EQ(world->sceneName(), "LoadingTarget");
  EXPECT_NE(world->Find("target"), nullptr);
  EXPECT_EQ(world->FindComponent<Loading>(), nullptr);
}

TEST_F(LoadingScene, EmptyOrUnknownNameStaysOnTheLoadingSceneWithAnErrorLine) {
  for (const char* stored : {"", "NoSuchScene"}) {
    // Drops the lines of the previous pass, so the match below can only come from this name.
    Log::ClearCapture();
    Settings::SetString("SceneName", stored);
    ASSERT_TRUE(world->LoadSceneNow("Loading"));
    Frames(3);
    EXPECT_EQ(world->sceneName(), "Loading") << stored;
    EXPECT_NE(world->FindComponent<Loading>(), nullptr);
    // An empty name can't be searched for, so that pass looks for the setting's key instead.
    EXPECT_TRUE(Log::Contains(*stored ? "NoSuchScene" : "SceneName")) << stored;
  }
}

}  // namespace
}  // namespace flycar
