#include <gtest/gtest.h>

#include "engine/Presentation.h"
#include "engine/render/ParticleEffect.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

class ParticleTest : public WorldTest {
 protected:
  ParticleTest() { InstallPresentationSystems(*world, true, false); }
};

TEST_F(ParticleTest, PlayEmitsStopLetsParticlesDieOut) {
  auto& fx = world->CreateNode("Jet").AddComponent<ParticleEffect>();
  fx.emissionRate = 100.0f;
  fx.lifetime = 0.5f;
  fx.speed = 10.0f;
  fx.spreadAngle = 0.0f;
  Frames(10);
  EXPECT_FALSE(fx.IsPlaying());
  EXPECT_EQ(fx.AliveCount(), 0u);
  fx.Play();
  EXPECT_TRUE(fx.IsPlaying());
  Seconds(1.0);
  // A steady state of rate × lifetime particles.
  EXPECT_NEAR(static_cast<double>(fx.AliveCount()), 50.0, 3.0);
  // They leave along the node's forward axis (+z) at their speed.
  for (const auto& p : fx.particles()) {
    EXPECT_NEAR(p.position.z, p.age * 10.0f, 0.2f);
    EXPECT_NEAR(p.position.x, 0.0f, 1e-3f);
  }
  fx.Stop();
  EXPECT_FALSE(fx.IsPlaying());
  EXPECT_GT(fx.AliveCount(), 0u);  // live particles fade out on their own
  Seconds(0.6);
  EXPECT_EQ(fx.AliveCount(), 0u);
}

TEST_F(ParticleTest, CapAndGameTime) {
  auto& fx = world->CreateNode("Smoke").AddComponent<ParticleEffect>();
  fx.emissionRate = 1000.0f;
  fx.lifetime = 5.0f;
  fx.maxParticles = 20;
  fx.Play();
  Seconds(1.0);
  EXPECT_EQ(fx.AliveCount(), 20u);
  fx.Clear();
  Time::scale = 0.0f;  // paused game: nothing moves or is born
  Frames(30);
  EXPECT_EQ(fx.AliveCount(), 0u);
  Time::scale = 1.0f;
}

}  // namespace
}  // namespace flycar::test
