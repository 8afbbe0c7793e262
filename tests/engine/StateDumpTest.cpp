/*
 * Checks that a world dump's globals carry the time scale and audio state together with values
 * added by a named hook, and that registering a name again replaces its earlier hook.
 */
#include "engine/StateDump.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class StateDumpTest : public test::WorldTest {
 protected:
  // Time scale, audio state and hooks live outside the fixture's world, so they would otherwise
  // leak into later tests.
  ~StateDumpTest() override {
    AddGlobalsHook("test", nullptr);
    Time::scale = 1.0f;
    Audio::Reset();
  }
};

TEST_F(StateDumpTest, GlobalsHoldTheEngineStateAndWhatHooksAddReplacedByName) {
  Time::scale = 0.0f;
  Audio::masterVolume = 0.5f;
  Audio::paused = true;
  AddGlobalsHook("test", [](nlohmann::json& g) { g["first"] = 1; });
  AddGlobalsHook("test", [](nlohmann::json& g) { g["second"] = 2; });
  const nlohmann::json dump = DumpWorld(*world);
  const auto& g = dump["globals"];
  EXPECT_EQ(g["timeScale"], 0.0);
  EXPECT_EQ(g["masterVolume"], 0.5);
  EXPECT_EQ(g["audioPaused"], true);
  EXPECT_FALSE(g.contains("first"));
  EXPECT_EQ(g["second"], 2);
}

}  // namespace
}  // namespace flycar
