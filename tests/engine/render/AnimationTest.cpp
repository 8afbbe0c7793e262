/*
 * Plays keyframe clips on a small node tree, lets a set stretch of game time pass and reads the
 * pose back from the nodes. The fixture builds the tree and gives one Animation component two
 * clips; the tests start a clip, step frames and compare positions, angles or log messages. Poses
 * read in mid-clip get loose tolerances, since one frame more or less shifts them, while poses
 * read after the end must match closely.
 */
#include <gtest/gtest.h>

#include "engine/Presentation.h"
#include "engine/Time.h"
#include "engine/render/Animation.h"
#include "engine/ui/UiRect.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

// A car with a wing that the clip "Take 001" swings out: position x 0 -> 2 and yaw 0 -> 90
// over one second.
class AnimationTest : public WorldTest {
 protected:
  AnimationTest() {
    InstallPresentationSystems(*world, true, false);
    car = &world->CreateNode("fly_car_1");
    wing = &car->CreateChild("Body").CreateChild("Wing");
    AnimationClip unfold;
    unfold.name = "Take 001";
    // Track paths start below the node that carries the Animation, so "fly_car_1" is not part of
    // them. The keys lie on a line: x is twice the time in seconds.
    unfold.AddTrack("Body/Wing", AnimationClip::Property::LocalPosition, {{0.0f, {0, 0, 0}}, {0.5f, {1, 0, 0}}, {1.0f, {2, 0, 0}}});
    unfold.AddTrack("Body/Wing", AnimationClip::Property::LocalEuler, {{0.0f, {0, 0, 0}}, {1.0f, {0, 90, 0}}});
    AnimationClip lift;
    lift.name = "Lift";
    // Two equal keys keep the wing at y = 4 for the whole clip, a fixed target for the cross-fade.
    lift.AddTrack("Body/Wing", AnimationClip::Property::LocalPosition, {{0.0f, {0, 4, 0}}, {1.0f, {0, 4, 0}}});
    anim = &car->AddComponent<Animation>();
    anim->AddClip(unfold);
    anim->AddClip(lift);
  }
  float WingX() const { return wing->localPosition().x; }

  Node* car = nullptr;
  Node* wing = nullptr;
  Animation* anim = nullptr;
};

TEST_F(AnimationTest, ForwardPlayReachesTheLastKeyAndHolds) {
  ASSERT_TRUE(anim->Play("Take 001"));
  Seconds(0.5);
  EXPECT_NEAR(WingX(), 1.0f, 0.05f);
  EXPECT_TRUE(anim->IsPlaying("Take 001"));
  Seconds(0.7);
  EXPECT_FLOAT_EQ(WingX(), 2.0f);
  EXPECT_NEAR(wing->LocalEulerAngles().y, 90.0f, 0.01f);
  EXPECT_FALSE(anim->IsPlaying());
  Seconds(0.5);
  EXPECT_FLOAT_EQ(WingX(), 2.0f);  // holds the last pose
}

TEST_F(AnimationTest, SpeedMinusOnePlaysFromTheEndBackToTheFirstKey) {
  // Set before Play, because the sign of the speed decides at which end the clip starts; x is read
  // below with no frame in between.
  anim->SetSpeed("Take 001", -1.0f);
  ASSERT_TRUE(anim->Play("Take 001"));
  EXPECT_FLOAT_EQ(WingX(), 2.0f);  // starts at the clip's end at once
  Seconds(0.25);
  EXPECT_NEAR(WingX(), 1.5f, 0.05f);
  Seconds(1.0);
  EXPECT_FLOAT_EQ(WingX(), 0.0f);
  EXPECT_NEAR(wing->LocalEulerAngles().y, 0.0f, 0.01f);
  EXPECT_FALSE(anim->IsPlaying());
}

TEST_F(AnimationTest, ClipsAdvanceInGameTime) {
  anim->Play("Take 001");
  // Time::scale is shared state. It goes back to 1 below, or the half second after it would not
  // move the clip.
  Time::scale = 0.0f;
  Frames(60);
  EXPECT_FLOAT_EQ(WingX(), 0.0f);
  Time::scale = 1.0f;
  Seconds(0.5);
  EXPECT_NEAR(WingX(), 1.0f, 0.05f);
}

TEST_F(AnimationTest, CrossFadeBlendsIntoTheNewClip) {
  anim->Play("Take 001");
  // The clip has ended by now, so the fade leaves from a pose at rest and the midpoint depends on
  // the fade alone.
  Seconds(1.1);  // wing at (2, 0, 0)
  ASSERT_TRUE(anim->CrossFade("Lift", 0.5f));
  Seconds(0.25);
  const glm::vec3 mid = wing->localPosition();
  EXPECT_NEAR(mid.x, 1.0f, 0.1f);  // halfway between (2, 0, 0) and (0, 4, 0)
  EXPECT_NEAR(mid.y, 2.0f, 0.2f);
  Seconds(0.3);
  EXPECT_NEAR(wing->localPosition().x, 0.0f, 1e-4f);
  EXPECT_NEAR(wing->localPosition().y, 4.0f, 1e-4f);
  EXPECT_EQ(anim->CurrentClip(), "Lift");
}

TEST_F(AnimationTest, UnknownClipsAndMissingNodesAreReported) {
  EXPECT_FALSE(anim->Play("Take 002"));
  EXPECT_TRUE(Log::Contains("no clip 'Take 002'"));
  AnimationClip broken;
  broken.name = "Broken";
  broken.AddTrack("Body/Tail", AnimationClip::Property::LocalScale, {{0.0f, {1, 1, 1}}, {1.0f, {2, 2, 2}}});
  anim->AddClip(broken);
  // Unlike an unknown clip, a track whose node is missing does not make Play fail; it shows in the
  // log.
  EXPECT_TRUE(anim->Play("Broken"));
  Frames(5);
  EXPECT_TRUE(Log::Contains("no node at 'Body/Tail'"));
}

TEST_F(AnimationTest, InterfaceRectanglesAnimateThroughTheirNodes) {
  Node& panel = world->CreateNode("ModePanel");
  auto& rect = panel.AddComponent<UiRect>();
  rect.Place({0.5f, 0.5f}, {0, -600}, {400, 300});
  AnimationClip open;
  open.name = "ModeOpen";
  // An empty path addresses the node that carries the Animation itself.
  open.AddTrack("", AnimationClip::Property::LocalPosition, {{0.0f, {0, -600, 0}}, {0.4f, {0, 0, 0}}});
  open.AddTrack("", AnimationClip::Property::SizeDelta, {{0.0f, {400, 300, 0}}, {0.4f, {500, 320, 0}}});
  auto& a = panel.AddComponent<Animation>();
  a.AddClip(open);
  a.Play("ModeOpen");
  Seconds(0.5);
  EXPECT_EQ(rect.anchoredPosition(), glm::vec2(0, 0));
  EXPECT_EQ(rect.sizeDelta, glm::vec2(500, 320));
}

}  // namespace
}  // namespace flycar::test
