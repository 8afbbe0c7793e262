#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Presentation.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Listener.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

class AudioTest : public WorldTest {
 protected:
  AudioTest() { InstallPresentationSystems(*world, true, false); }

  // A source with a silent clip of the given length.
  AudioSource& Source(double seconds, bool loop = false) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "beep";
    clip->samples.assign(static_cast<std::size_t>(seconds * AudioClip::kSampleRate), 0.0f);
    auto& s = world->CreateNode("Speaker").AddComponent<AudioSource>();
    s.clip = clip;
    s.loop = loop;
    return s;
  }
};

TEST_F(AudioTest, PlayRestartsFromTheStartAndTheClipEndsByItsLength) {
  AudioSource& s = Source(1.0);
  s.Play();
  Seconds(0.5);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_NEAR(s.time(), 0.5, 0.02);
  s.Play();  // a sound still playing starts over
  EXPECT_DOUBLE_EQ(s.time(), 0.0);
  Seconds(0.9);
  EXPECT_TRUE(s.IsPlaying());
  Seconds(0.2);
  EXPECT_FALSE(s.IsPlaying());  // 1.1 s after the restart
}

TEST_F(AudioTest, LoopWrapsAndStopEndsIt) {
  AudioSource& s = Source(0.5, true);
  s.Play();
  Seconds(1.2);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_NEAR(s.time(), 0.2, 0.03);
  s.Stop();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(s.EffectiveVolume(), 0.0f);
}

TEST_F(AudioTest, MasterVolumeAppliesToEverySource) {
  AudioSource& a = Source(5.0);
  AudioSource& b = Source(5.0);
  a.volume = 0.5f;
  a.Play();
  b.Play();
  Audio::masterVolume = 0.5f;
  EXPECT_FLOAT_EQ(a.EffectiveVolume(), 0.25f);
  EXPECT_FLOAT_EQ(b.EffectiveVolume(), 0.5f);
  Audio::masterVolume = 0.0f;
  EXPECT_FLOAT_EQ(b.EffectiveVolume(), 0.0f);
  EXPECT_TRUE(b.IsPlaying());  // silenced, not stopped
}

TEST_F(AudioTest, PauseHoldsEverySourceAndResumesWhereItWas) {
  AudioSource& s = Source(2.0);
  s.Play();
  Seconds(0.5);
  Audio::paused = true;
  const double at = s.time();
  Seconds(3.0);  // longer than the clip
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_DOUBLE_EQ(s.time(), at);
  EXPECT_EQ(s.EffectiveVolume(), 0.0f);
  Audio::paused = false;
  Seconds(0.5);
  EXPECT_NEAR(s.time(), at + 0.5, 0.02);
  Seconds(1.1);
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioTest, MovingTheListenerMovesThePointOfHearing) {
  AudioSource& s = Source(10.0, true);
  s.spatial = true;
  s.minDistance = 5.0f;
  s.maxDistance = 105.0f;
  s.Play();
  EXPECT_EQ(s.EffectiveVolume(), 0.0f);  // nobody listens yet
  Node& menu = world->CreateNode("ForSound");
  menu.AddComponent<Listener>();
  EXPECT_FLOAT_EQ(s.EffectiveVolume(), 1.0f);  // at the source
  // The level moves the listener to its camera, 55 m away: halfway into the fall-off.
  Node& camera = world->CreateNode("Main Camera");
  camera.SetPosition({0.0f, 0.0f, 55.0f});
  world->Destroy(*menu.GetComponent<Listener>());
  camera.AddComponent<Listener>();
  Frames(1);
  EXPECT_EQ(Listener::Active(), camera.GetComponent<Listener>());
  EXPECT_NEAR(s.EffectiveVolume(), 0.5f, 1e-4f);
  camera.SetActive(false);
  EXPECT_EQ(Listener::Active(), nullptr);
}

TEST_F(AudioTest, SynthesisedClipsAreMadeOnlyWhenAskedAndAsLongAsTheySay) {
  const std::shared_ptr<const AudioClip> clips[] = {
      Synth::Click(),     Synth::Chime(),        Synth::EngineHum(),   Synth::TrafficEngine(), Synth::Impact(),
      Synth::Explosion(), Synth::BoosterStart(), Synth::BoosterLoop(), Synth::Arm(),           Synth::TakeOff(),
      Synth::JetLoop(),   Synth::Landing(),      Synth::CrashLanding(), Synth::GearShift(),    Synth::Purchase(),
      Synth::Continue(),  Synth::Focus(),        Synth::MusicLoop(),   Synth::Tone(440.0f, 0.25f)};
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip->name);
    EXPECT_TRUE(clip->samples.empty());  // nothing held until a device asks
    ASSERT_GT(clip->Length(), 0.02);
    // The samples made match the length the clip gave before (the silent clock runs on it).
    const std::vector<float> made = clip->Samples();
    EXPECT_EQ(made.size(), clip->Frames());
    float peak = 0.0f;
    for (float v : made) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_EQ(clip->Samples(), made);  // made again, the same sound
  }
  // The hum loops without a click: its ends meet.
  const auto hum = Synth::EngineHum()->Samples();
  EXPECT_NEAR(hum.front(), hum.back(), 0.02f);
}

}  // namespace
}  // namespace flycar::test

namespace flycar::test {
namespace {

TEST_F(AudioTest, InactiveSourcesStaySilentAndDeactivationStops) {
  AudioSource& s = Source(5.0);
  s.node().SetActive(false);
  s.Play();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(Log::Contains("does not play"));
  s.node().SetActive(true);
  s.Play();
  Frames(2);
  world->Destroy(s.node());  // destroyed while playing: nothing keeps a dangling source
  Frames(3);
  AudioSource& music = Source(5.0, true);
  music.playOnAwake = true;
  music.SetEnabled(false);
  music.SetEnabled(true);
  EXPECT_TRUE(music.IsPlaying());
}

}  // namespace
}  // namespace flycar::test

namespace flycar::test {
namespace {

// The OpenAL Soft backend on its null output (no sound card needed): what the device is told.
class OpenAlTest : public AudioTest {
 protected:
  OpenAlTest() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    system_ = &AudioSystem::Ensure(*world);
    if (!system_->OpenDevice()) ok_ = false;
  }
  AudioSystem* system_ = nullptr;
  bool ok_ = true;
};

TEST_F(OpenAlTest, SourcesArePlacedInTheWorldHeardFromTheListenerWithPitchDopplerVolumeAndPause) {
  if (!ok_) GTEST_SKIP() << "OpenAL Soft's null output is not available here";
  Node& ears = world->CreateNode("Ears");
  ears.AddComponent<Listener>();
  ears.SetPosition({1, 2, 3});
  AudioSource& car = Source(4.0, true);
  car.spatial = true;
  car.pitch = 1.5f;
  car.volume = 0.8f;
  car.node().SetPosition({0, 0, 20});
  AudioSource& music = Source(4.0, true);
  car.Play();
  music.Play();
  Frames(1);
  auto v = system_->VoiceOf(car);
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(v->playing);
  EXPECT_FALSE(v->relative);
  EXPECT_FLOAT_EQ(v->pitch, 1.5f);
  EXPECT_FLOAT_EQ(v->gain, 0.8f);
  EXPECT_NEAR(glm::distance(v->position, glm::vec3(0, 0, 20)), 0.0f, 1e-4f);  // z kept forward
  EXPECT_NEAR(glm::distance(*system_->ListenerPosition(), glm::vec3(1, 2, 3)), 0.0f, 1e-4f);
  auto m = system_->VoiceOf(music);
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->relative);  // beside the listener, wherever it is

  // A passing car: its velocity goes to the device for the Doppler shift.
  car.node().SetPosition({0, 0, 20.5f});
  Frames(1);
  v = system_->VoiceOf(car);
  EXPECT_NEAR(v->velocity.z, 0.5f * 60.0f, 1.0f);

  Audio::masterVolume = 0.25f;
  Audio::paused = true;
  Frames(1);
  EXPECT_FLOAT_EQ(*system_->ListenerGain(), 0.25f);
  EXPECT_FALSE(system_->VoiceOf(car)->playing);
  Audio::paused = false;
  Frames(1);
  EXPECT_TRUE(system_->VoiceOf(car)->playing);

  car.Stop();
  Frames(1);
  EXPECT_FALSE(system_->VoiceOf(car).has_value());
  EXPECT_TRUE(system_->VoiceOf(music).has_value());
}

// The windowed game opens the device on a worker so the first frame does not wait for it: a
// source already playing by then goes on the device once it is open, and the frames before
// run on the null backend's clock.
TEST_F(AudioTest, ADeviceOpenedOnAWorkerIsTakenUpAndPlaysWhatWasPlayingBefore) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  AudioSystem& system = AudioSystem::Ensure(*world);
  AudioSource& music = Source(4.0, true);
  music.Play();
  system.OpenDeviceSoon();
  // The device is taken up in a frame, so at least one frame runs before it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!system.HasDevice() && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!system.HasDevice()) {
    if (!system.OpenDevice()) GTEST_SKIP() << "OpenAL Soft's null output is not available here";
    FAIL() << "the device opened on the worker was not taken up by the frames";
  }
  EXPECT_GT(music.time(), 0.0);  // the source's clock ran while the device opened
  const auto voice = system.VoiceOf(music);
  ASSERT_TRUE(voice.has_value());
  EXPECT_TRUE(voice->playing);
}


// A sound made on demand is made only for a device, and once: a short one in the frame it
// starts, a long one on a worker while the frames go on, its source going on the device when it
// is ready.
TEST_F(AudioTest, ClipsMadeOnDemandAreMadeOnceAndOnlyForADevice) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  // A looping source whose clip counts how often it is made; the making waits (5 s at most)
  // for `gate`.
  auto counted = [&](double seconds, std::shared_future<void> gate,
                     std::shared_ptr<std::atomic<int>> made) -> AudioSource& {
    const auto frames = static_cast<std::size_t>(seconds * AudioClip::kSampleRate);
    auto& s = world->CreateNode("Speaker").AddComponent<AudioSource>();
    s.clip = AudioClip::OnDemand("made", AudioClip::kSampleRate, frames, [made, gate, frames] {
      gate.wait_for(std::chrono::seconds(5));
      ++*made;
      return std::vector<float>(frames, 0.25f);
    });
    s.loop = true;
    return s;
  };
  std::promise<void> open;
  open.set_value();
  {
    auto made = std::make_shared<std::atomic<int>>(0);
    AudioSource& unheard = counted(2.0, open.get_future().share(), made);
    unheard.Play();
    Frames(3);
    EXPECT_EQ(*made, 0);  // nobody can hear it: nothing is made
    unheard.Stop();
  }
  AudioSystem& system = AudioSystem::Ensure(*world);
  if (!system.OpenDevice()) GTEST_SKIP() << "OpenAL Soft's null output is not available here";
  struct Case {
    double seconds;
    bool heardInTheFirstFrame;
  };
  for (const Case c : {Case{0.1, true}, Case{2.0, false}}) {
    SCOPED_TRACE(c.seconds);
    auto made = std::make_shared<std::atomic<int>>(0);
    std::promise<void> letGo;
    AudioSource& s = counted(c.seconds, letGo.get_future().share(), made);
    if (c.heardInTheFirstFrame) letGo.set_value();
    s.Play();
    Frames(1);
    EXPECT_EQ(system.VoiceOf(s).has_value(), c.heardInTheFirstFrame);
    if (!c.heardInTheFirstFrame) letGo.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!system.VoiceOf(s) && std::chrono::steady_clock::now() < deadline) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto voice = system.VoiceOf(s);
    ASSERT_TRUE(voice.has_value());
    EXPECT_TRUE(voice->playing);
    s.Play();  // played again: the device keeps what it was given
    Frames(2);
    EXPECT_TRUE(system.VoiceOf(s).has_value());
    EXPECT_EQ(*made, 1);
  }
}
}  // namespace
}  // namespace flycar::test
