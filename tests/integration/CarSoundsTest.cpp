#include <string>

#include "LevelFixture.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/Templates.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/state/SoundVolumes.h"
#include "game/vehicle/CarSounds.h"

namespace flycar::test {
namespace {

class CarSoundsTest : public LevelTest {
 protected:
  // The clip names the car's one-shot voices are playing now.
  std::string Playing() const {
    std::string names;
    for (const char* voice : {"Once0", "Once1", "Once2"}) {
      const auto* s = Car().node().Child("CarSounds")->Child(voice)->GetComponent<AudioSource>();
      if (s->IsPlaying() && s->clip) names += s->clip->name + ";";
    }
    return names;
  }
  const AudioSource& Loop(const char* name) const {
    return *Car().node().Child("CarSounds")->Child(name)->GetComponent<AudioSource>();
  }
  // A contact of the car's sounds with a building, `into` m/s along the contact's normal.
  float HitVolume(float into) {
    Contact contact;
    contact.collider = &Building();
    contact.node = &Building().node();
    ContactPoint point;
    point.normal = {0.0f, 0.0f, -1.0f};
    point.otherCollider = &Building();
    contact.points.push_back(point);
    contact.relativeVelocity = {0.3f, 0.0f, into};  // sideways motion does not count
    const AudioSource* voices[3];
    unsigned plays[3];
    for (int i = 0; i < 3; ++i) {
      voices[i] = Car().node().Child("CarSounds")->Child("Once" + std::to_string(i))->GetComponent<AudioSource>();
      plays[i] = voices[i]->playId();
    }
    Car().node().GetComponent<CarSounds>()->OnContact(contact);
    for (int i = 0; i < 3; ++i)  // the voice that started now
      if (voices[i]->playId() != plays[i] && voices[i]->clip->name == "impact") return voices[i]->volume;
    return 0.0f;
  }
};

// Each of the car's events is heard: the booster lights and burns, flight is armed, the car takes
// off and its jets run while it flies, and a gear change clunks.
TEST_F(CarSoundsTest, BoosterArmingTakeOffJetsAndGearAreHeard) {
  StartLevel(0);
  Frames(2);
  EXPECT_EQ(Playing(), "");
  Tap("BoosterClick");
  Frames(1);
  EXPECT_NE(Playing().find("booster start"), std::string::npos) << Playing();
  EXPECT_TRUE(Loop("BoosterBurn").IsPlaying());
  Hold(Key::R, true);
  Frames(1);
  Hold(Key::R, false);
  Frames(1);
  EXPECT_NE(Playing().find("gear"), std::string::npos) << Playing();
  Hold(Key::R, true);  // back to the forward gears
  Frames(1);
  Hold(Key::R, false);
  Seconds(1.0);
  Hold(Key::F, true);
  Frames(1);
  Hold(Key::F, false);
  Frames(1);
  EXPECT_NE(Playing().find("arm"), std::string::npos) << Playing();
  EXPECT_FALSE(Loop("Jets").IsPlaying());
  Hold(Key::Up, true);
  ASSERT_TRUE(StepUntil([&] { return Car().IsFlyCar; }, 900));
  Frames(1);
  EXPECT_NE(Playing().find("take-off"), std::string::npos) << Playing();
  EXPECT_TRUE(Loop("Jets").IsPlaying());
}

// A hit is as loud as it is hard, counted along the contact's normal; a brush is not heard, and
// the contacts of one bump are one sound.
TEST_F(CarSoundsTest, HitsAreAsLoudAsTheyAreHard) {
  StartLevel(0);
  Frames(2);
  EXPECT_EQ(HitVolume(1.0f), 0.0f);  // a brush
  const float soft = HitVolume(4.0f);
  EXPECT_GT(soft, 0.0f);
  EXPECT_EQ(HitVolume(20.0f), 0.0f);  // the same bump, within a tenth of a second
  Seconds(0.2);
  const float hard = HitVolume(20.0f);
  EXPECT_GT(hard, soft + 0.3f);
  EXPECT_LE(hard, 1.0f);
}

// Explosions are heard where they happen, the player's and the traffic's.
TEST_F(CarSoundsTest, BlastsBang) {
  StartLevel(0);
  for (const char* name : {"Bomb_Blast", "car_1Blast"}) {
    const Ref<Node> blast = Instantiate(name, {0.0f, 0.0f, 30.0f}, {});
    ASSERT_TRUE(blast) << name;
    Frames(1);
    const auto* bang = blast->Child("Bang")->GetComponent<AudioSource>();
    EXPECT_TRUE(bang->IsPlaying()) << name;
    EXPECT_EQ(bang->clip->name, "explosion");
    EXPECT_TRUE(bang->spatial);
  }
}

// The music and effects volumes, under the sound switch as master; a stored value out of range
// falls back to full volume with a line in the log.
TEST_F(CarSoundsTest, VolumesFollowTheSettingsUnderTheSoundSwitch) {
  struct Case {
    int sound;
    int music, effects;  // stored percentages, -1: not stored
    float wantMusic, wantEffects;
    bool warns;
  };
  const Case cases[] = {
      {1, -1, -1, 1.0f, 1.0f, false}, {1, 40, 75, 0.4f, 0.75f, false}, {0, 40, 75, 0.0f, 0.0f, false},
      {1, 250, -3, 1.0f, 1.0f, true},  {1, 0, 100, 0.0f, 1.0f, false},
  };
  for (const Case& c : cases) {
    Settings::Current()->Reset();
    Settings::SetInt("Flying_Game_Sound", c.sound);
    if (c.music != -1) Settings::SetInt("MusicVolume", c.music);
    if (c.effects != -1) Settings::SetInt("EffectsVolume", c.effects);
    const int warnings = Log::Count("not a whole number from 0 to 100");
    ApplySoundVolumes();
    EXPECT_FLOAT_EQ(Audio::musicVolume, c.wantMusic) << c.music;
    EXPECT_FLOAT_EQ(Audio::effectsVolume, c.wantEffects) << c.effects;
    EXPECT_EQ(Log::Count("not a whole number from 0 to 100") - warnings, c.warns ? 2 : 0) << c.music << " " << c.effects;
  }
  // A source is heard through its group's volume.
  StartLevel(0);
  Frames(1);
  const AudioSource& hum = *Car().node().GetComponent<AudioSource>();
  Audio::effectsVolume = 0.5f;
  EXPECT_FLOAT_EQ(hum.GroupGain(), hum.volume * 0.5f);
  Audio::effectsVolume = 0.0f;
  EXPECT_EQ(hum.EffectiveVolume(), 0.0f);
  Audio::Reset();
}

}  // namespace
}  // namespace flycar::test
