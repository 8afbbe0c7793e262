#include <cmath>

#include "engine/audio/AudioSource.h"
#include "game/menu/Splash.h"
#include "game/startup/Music.h"
#include "support/SceneTest.h"

namespace flycar {
namespace {

class BGSoundTest : public test::SceneTest {
 protected:
  BGSound& Sound() {
    FLYCAR_CHECK(BGSound::Instance() != nullptr, "no background audio");
    return *BGSound::Instance();
  }
  AudioSource& Music() { return *Sound().BackgroundSound; }
};

TEST_F(BGSoundTest, ReloadingTheMenuKeepsTheFirstInstanceWithItsMusicPlayingOn) {
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(2);  // fresh install: the menu's first start switches sound on and starts the music
  BGSound* first = &Sound();
  ASSERT_TRUE(Music().IsPlaying());
  Seconds(1.0);
  const double playedFor = Music().time();
  Scenes::Load("Splash");
  Frames(3);
  ASSERT_NE(world->FindComponent<Splash>(), nullptr);
  EXPECT_EQ(&Sound(), first);
  EXPECT_EQ(world->FindComponents<BGSound>().size(), 1u);
  EXPECT_TRUE(Music().IsPlaying());
  EXPECT_GT(Music().time(), playedFor);  // not started over
}

TEST_F(BGSoundTest, TheStoredSettingDecidesAtEveryCall) {
  ASSERT_TRUE(world->LoadSceneNow("Splash"));
  Frames(1);
  BGSound& sound = Sound();
  Settings::SetInt("Flying_Game_Sound", 1);
  sound.BGStop();
  sound.BGPlay();
  Seconds(0.5);
  const double t = Music().time();
  sound.BGPlay();  // a second call does not restart the music
  EXPECT_GE(Music().time(), t);
  for (int setting : {0, 2}) {  // off, and a value that is neither
    Settings::SetInt("Flying_Game_Sound", setting);
    sound.BTSound->Stop();
    sound.CheckPoint->Stop();
    sound.BTEffect();
    sound.CheckPoinPlay();
    EXPECT_FALSE(sound.BTSound->IsPlaying()) << setting;
    EXPECT_FALSE(sound.CheckPoint->IsPlaying()) << setting;
    sound.BGPlay();
  }
  EXPECT_TRUE(Music().IsPlaying());  // still the play from before
  sound.BGStop();  // stops whatever the setting
  EXPECT_FALSE(Music().IsPlaying());
  Settings::SetInt("Flying_Game_Sound", 1);
  sound.BTEffect();
  sound.CheckPoinPlay();
  EXPECT_TRUE(sound.BTSound->IsPlaying());
  EXPECT_TRUE(sound.CheckPoint->IsPlaying());
}

TEST(BackgroundMusic, LoopsWithoutASeamAndHasABeat) {
  const auto clip = music::BackgroundLoop();
  ASSERT_TRUE(clip);
  EXPECT_TRUE(clip->samples.empty());  // made only when a sound device plays it
  const std::vector<float> s = clip->Samples();
  EXPECT_EQ(s.size(), clip->Frames());
  EXPECT_NEAR(clip->Length(), music::kBars * 4 * 60.0 / music::kTempo, 0.01);
  // The step across the loop point is no larger than steps inside the music.
  float largestStep = 0.0f;
  for (std::size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), largestStep * 0.5f);
  // Louder on the beats (the drums) than between them: energy in the 20 ms after each beat
  // against the 20 ms halfway to the next eighth note.
  const std::size_t beat = static_cast<std::size_t>(60.0 / music::kTempo * clip->sampleRate);
  const std::size_t window = clip->sampleRate / 50;
  double onBeat = 0.0, between = 0.0;
  for (std::size_t b = 0; b + beat <= s.size(); b += beat)
    for (std::size_t i = 0; i < window; ++i) {
      onBeat += s[b + i] * s[b + i];
      between += s[b + beat / 4 + i] * s[b + beat / 4 + i];
    }
  EXPECT_GT(onBeat, 2.0 * between);
}

}  // namespace
}  // namespace flycar
