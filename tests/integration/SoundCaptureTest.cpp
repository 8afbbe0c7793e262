#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "LevelFixture.h"
#include "engine/Settings.h"
#include "engine/Templates.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Contact.h"
#include "game/state/SoundVolumes.h"
#include "game/vehicle/CarSounds.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar::test {
namespace {

using Clock = std::chrono::steady_clock;

// What OpenAL Soft's wave writer recorded: mono samples at a rate.
struct Capture {
  int rate = 0;
  std::vector<float> samples;

  // RMS of the samples from `from` to `to` seconds.
  double Rms(double from, double to) const {
    const auto a = static_cast<std::size_t>(std::max(0.0, from) * rate);
    const auto b = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
  }
  // Share of the energy from 30 Hz to 4 kHz that lies above `hz`, and the spectrum's centroid,
  // from a plain DFT in 10 Hz steps over the window.
  std::pair<double, double> Spectrum(double from, double to, double hz) const {
    const auto a = static_cast<std::size_t>(from * rate), b = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    double above = 0.0, all = 0.0, weighted = 0.0;
    for (double f = 30.0; f <= 4000.0; f += 10.0) {
      double re = 0.0, im = 0.0;
      const double w = 2.0 * glm::pi<double>() * f / rate;
      for (std::size_t i = a; i < b; ++i) {
        re += samples[i] * std::cos(w * static_cast<double>(i));
        im += samples[i] * std::sin(w * static_cast<double>(i));
      }
      const double e = re * re + im * im;
      all += e;
      weighted += e * f;
      if (f > hz) above += e;
    }
    return {all > 0.0 ? above / all : 0.0, all > 0.0 ? weighted / all : 0.0};
  }
};

// Reads a RIFF wave file of 16-bit mono PCM, whatever its size fields say (the writer may still
// be open).
Capture ReadWave(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Capture c;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  std::size_t at = 12;
  int channels = 1, bits = 16;
  while (at + 8 <= bytes.size()) {
    const std::string id(&bytes[at], 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      std::uint16_t ch = 0, bps = 0;
      std::memcpy(&ch, &bytes[at + 10], 2);
      std::memcpy(&bps, &bytes[at + 22], 2);
      channels = ch;
      bits = bps;
      c.rate = static_cast<int>(u32(at + 12));
    } else if (id == "data") {
      for (std::size_t i = at + 8; bits == 16 && i + 2 * channels <= bytes.size(); i += 2 * channels) {
        std::int16_t s = 0;
        std::memcpy(&s, &bytes[i], 2);
        c.samples.push_back(s / 32768.0f);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return c;
}

// The game's sounds as the player hears them, recorded through OpenAL Soft's wave writer while
// the level runs in real time: every event stands out of the engine, the engine has more than a
// hum, its note rises as it revs, and the effects volume scales what is heard.
class SoundCapture : public LevelTest {
 protected:
  SoundCapture() {
    wave = dataDir.path() / "capture.wav";
    const auto conf = dataDir.path() / "alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
                        << "[wave]\nfile = " << wave.string() << "\n";
    ::setenv("ALSOFT_CONF", conf.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  ~SoundCapture() override {
    ::unsetenv("ALSOFT_CONF");
    ::unsetenv("ALSOFT_DRIVERS");
  }
  // Seconds since the device opened.
  double Now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  // Runs frames at real time for `seconds`.
  void Real(double seconds) {
    const double until = Now() + seconds;
    while (Now() < until) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  // Runs frames at real time until the predicate holds; the time it held.
  double RealUntil(const std::function<bool()>& done, double limit) {
    const double until = Now() + limit;
    while (Now() < until && !done()) Real(1.0 / 60.0);
    return Now();
  }
  std::filesystem::path wave;
  Clock::time_point start;
};

TEST_F(SoundCapture, EventsStandOutOfTheEngineWhoseNoteRisesAndVolumesScale) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a real-time recording: the sanitizers' slow frames would stretch the level's time";
#endif
  StartLevel(0);
  Settings::SetInt("Flying_Game_Sound", 1);
  ApplySoundVolumes();
  if (!AudioSystem::Ensure(*world).OpenDevice()) GTEST_SKIP() << "OpenAL Soft's wave writer could not be opened";
  start = Clock::now();
  struct Event {
    const char* name;
    double at;
  };
  std::vector<Event> events;
  Real(1.5);  // the engine at idle
  const double idleFrom = 0.5, idleTo = 1.4;

  Contact hit;
  hit.collider = &Building();
  hit.node = &Building().node();
  ContactPoint point;
  point.normal = {0.0f, 0.0f, -1.0f};
  point.otherCollider = &Building();
  hit.points.push_back(point);
  hit.relativeVelocity = {0.0f, 0.0f, 10.0f};
  Car().node().GetComponent<CarSounds>()->OnContact(hit);
  events.push_back({"impact", Now()});
  Real(1.0);
  Instantiate("Bomb_Blast", Car().node().position() + glm::vec3(8.0f, 0.0f, 8.0f), {});
  events.push_back({"explosion", Now()});
  Real(2.5);

  // Arm, then wind up first gear and take off.
  Hold(Key::F, true);
  Real(0.05);
  Hold(Key::F, false);
  Hold(Key::Up, true);
  const VehicleController& controller = *Car().RCCV3;
  const double shift = RealUntil([&] { return controller.gear() == 1; }, 8.0);
  ASSERT_EQ(controller.gear(), 1) << "no shift up within 8 s";
  const double revvedFrom = shift - 0.35, revvedTo = shift - 0.05;
  events.push_back({"take-off", RealUntil([&] { return Car().IsFlyCar; }, 10.0)});
  ASSERT_TRUE(Car().IsFlyCar) << "no take-off within 10 s";
  Real(1.5);
  Hold(Key::Up, false);
  Hold(Key::F, true);  // disarming in flight lands the car
  Real(0.05);
  Hold(Key::F, false);
  events.push_back({"landing", RealUntil([&] { return !Car().IsFlyCar; }, 5.0)});
  ASSERT_FALSE(Car().IsFlyCar) << "no landing within 5 s";
  Real(2.0);
  // The effects at half volume: the engine idles on.
  const double fullFrom = Now() - 0.6, fullTo = Now();
  Audio::effectsVolume = 0.5f;
  Real(0.8);
  const double halfFrom = Now() - 0.6, halfTo = Now();
  Audio::effectsVolume = 1.0f;
  Real(0.3);
  Tap("BoosterClick");
  events.push_back({"booster", Now()});
  Real(1.0);

  const Capture capture = ReadWave(wave);
  ASSERT_GT(capture.rate, 0);
  ASSERT_GT(capture.samples.size(), static_cast<std::size_t>(capture.rate * 8)) << "the writer kept too little";
  const double engine = capture.Rms(idleFrom, idleTo);
  EXPECT_GT(engine, 0.005) << "the engine is not heard";
  std::printf("capture: engine at idle RMS %.4f\n", engine);
  for (const Event& e : events) {
    // The event's loudest quarter second within half a second of its start, against the engine
    // just before it, or after it for a landing (before it the jets of the flight sound).
    double loudest = 0.0;
    for (double t = e.at; t < e.at + 0.5; t += 0.05) loudest = std::max(loudest, capture.Rms(t, t + 0.25));
    const bool landing = std::string(e.name) == "landing";
    const double engineLevel = landing ? capture.Rms(e.at + 1.2, e.at + 1.6) : capture.Rms(e.at - 0.4, e.at - 0.05);
    std::printf("capture: %-9s RMS %.4f, the engine's %.4f (%.1f x)\n", e.name, loudest, engineLevel,
                loudest / engineLevel);
    EXPECT_GT(loudest, engineLevel * 1.3) << e.name << " does not stand out of the engine";
  }
  const auto [idleAbove, idleCentroid] = capture.Spectrum(idleFrom, idleFrom + 0.3, 200.0);
  const auto [revvedAbove, revvedCentroid] = capture.Spectrum(revvedFrom, revvedTo, 200.0);
  std::printf("capture: engine energy above 200 Hz %.0f %% at idle; centroid %.0f Hz at idle, %.0f Hz revved\n",
              idleAbove * 100.0, idleCentroid, revvedCentroid);
  EXPECT_GT(idleAbove, 0.2) << "the engine is only a low hum";
  EXPECT_GT(revvedCentroid, idleCentroid * 1.3) << "the engine's note does not rise as it revs";
  const double full = capture.Rms(fullFrom, fullTo), half = capture.Rms(halfFrom, halfTo);
  std::printf("capture: effects at 100 %% RMS %.4f, at 50 %% RMS %.4f\n", full, half);
  EXPECT_NEAR(half / full, 0.5, 0.15);
}

}  // namespace
}  // namespace flycar::test
