/*
 * Steps a Fading component frame by frame and checks its alpha against a rate of 0.8 per second,
 * in both directions and with the clock stopped.
 */
#include "engine/Presentation.h"
#include "engine/Time.h"
#include "engine/ui/Gui.h"
#include "game/startup/Fading.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class FadingTest : public test::WorldTest {
 protected:
  FadingTest() {
    InstallPresentationSystems(*world, true, false);
    fade = &world->CreateNode("Fading").AddComponent<Fading>();
    fade->fadeOutTexture = Texture::FromPixels(1, 1, {0, 0, 0, 255}, "black");
  }
  // Time::scale is static and one test sets it to 0, so it is put back or later tests would run
  // with a stopped clock.
  ~FadingTest() override { Time::scale = 1.0f; }
  Fading* fade;
};

TEST_F(FadingTest, ClearsFromFullCoverInOneAndAQuarterSecondsAtTheTopOfEveryLayer) {
  EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
  Seconds(0.6);
  EXPECT_NEAR(fade->alpha, 1.0f - 0.8f * 0.6f, 0.02f);
  Seconds(0.7);
  EXPECT_FLOAT_EQ(fade->alpha, 0.0f);  // clamped, and still drawn
  Frames(1);
  EXPECT_FLOAT_EQ(fade->alpha, 0.0f);
}

TEST_F(FadingTest, EndFadeCoversFromWhereItIsAndBeginFadeClearsAgain) {
  Frames(1);
  fade->alpha = 0.2f;
  fade->EndFade();
  // 0.2 + 0.8 * 0.95 = 0.96, just short of full cover; the next 0.1 s would give 1.04, which is
  // clamped to 1.
  Seconds(0.95);
  EXPECT_LT(fade->alpha, 1.0f);
  Seconds(0.1);
  EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
  Seconds(1.0);
  EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
  EXPECT_FLOAT_EQ(fade->BeginFade(-1.0f), 0.8f);
  EXPECT_FLOAT_EQ(fade->alpha, 1.0f);  // the direction only
  Seconds(1.2);
  EXPECT_GT(fade->alpha, 0.0f);
  Seconds(0.1);
  EXPECT_FLOAT_EQ(fade->alpha, 0.0f);
}

TEST_F(FadingTest, GoesOnInRealTimeWhileTheClockIsStopped) {
  // A full-screen ad stops the clock; the fade under it clears all the same.
  Seconds(0.5);
  const float before = fade->alpha;
  Time::scale = 0.0f;
  Frames(30);
  // 30 frames count as half a second of real time, so alpha drops by about 0.4 although the scale
  // is 0.
  EXPECT_NEAR(fade->alpha, before - 0.8f * 0.5f, 0.02f);
  Frames(60);
  EXPECT_FLOAT_EQ(fade->alpha, 0.0f);
}

}  // namespace
}  // namespace flycar
