#pragma once
#include <functional>
#include <string>

#include "engine/Input.h"
#include "engine/Presentation.h"
#include "engine/Scenes.h"
#include "engine/audio/Audio.h"
#include "engine/ui/Button.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/Game.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/startup/BGSound.h"
#include "game/startup/FirebaseInit.h"
#include "support/TestWorld.h"

namespace flycar::test {

// The game's real scenes, headless, with the interface systems and the run's single instances
// forgotten before and after each test.
class SceneTest : public WorldTest {
 protected:
  SceneTest() {
    RegisterGame();
    ResetInstances();
    Audio::Reset();
    Input::Reset();
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    InstallPresentationSystems(*world, true, false);
  }
  ~SceneTest() override {
    world.reset();
    ResetInstances();
    Audio::Reset();
    Input::Reset();
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
  }
  static void ResetInstances() {
    AnalyticsManager::ResetForTests();
    GoogleMobileAdsDemoScript::ResetForTests();
    BGSound::ResetForTests();
    FirebaseInit::ResetForTests();
  }

  // A node by name, which must exist and be active.
  Node& Named(const std::string& name) const {
    Node* n = world->Find(name);
    FLYCAR_CHECK(n != nullptr, "no active node of that name");
    return *n;
  }
  bool Exists(const std::string& name) const { return world->Find(name) != nullptr; }
  // Clicks a button as a finger would: press at its centre, release the next frame.
  void Tap(const std::string& name) {
    const glm::vec2 at = Named(name).GetComponent<UiRect>()->ScreenRect().center();
    Input::InjectPointer(1, at, true);
    Frames(1);
    Input::InjectPointer(1, at, false);
    Frames(1);
  }
  // Presses and releases a key over two frames.
  void Press(Key key) {
    Input::InjectKey(key, true);
    Frames(1);
    Input::InjectKey(key, false);
    Frames(1);
  }
  // Steps frames until the predicate holds; false if it did not within the limit.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 3600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
};

}  // namespace flycar::test
