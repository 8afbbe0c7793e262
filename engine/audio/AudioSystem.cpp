#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"

namespace flycar {

// The sound device: SDL2_mixer opens it and calls our mixer for its music stream, which mixes
// every playing source with its volume and pitch (SDL2_mixer's own channels cannot change pitch).
struct AudioSystem::Device {
  struct Voice {
    const AudioSource* source;
    unsigned playId;
    std::shared_ptr<const AudioClip> clip;
    double position = 0.0;  // in clip samples
    float volume = 0.0f;
    float pitch = 1.0f;
    bool loop = false;
  };
  std::mutex lock;
  std::vector<Voice> voices;
  bool paused = false;
  int rate = AudioClip::kSampleRate;

  static void Mix(void* self, Uint8* stream, int bytes) {
    auto& d = *static_cast<Device*>(self);
    auto* out = reinterpret_cast<Sint16*>(stream);
    const int frames = bytes / 4;  // 16-bit stereo
    std::fill(out, out + frames * 2, Sint16{0});
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.paused) return;
    for (auto& v : d.voices) {
      if (!v.clip || v.clip->samples.empty()) continue;
      const auto& s = v.clip->samples;
      const double step = v.pitch * v.clip->sampleRate / d.rate;
      for (int i = 0; i < frames; ++i) {
        if (v.position >= static_cast<double>(s.size())) {
          if (!v.loop) break;
          v.position = std::fmod(v.position, static_cast<double>(s.size()));
        }
        const auto at = static_cast<std::size_t>(v.position);
        const int mixed = out[i * 2] + static_cast<int>(s[at] * v.volume * 32000.0f);
        const auto clamped = static_cast<Sint16>(std::clamp(mixed, -32768, 32767));
        out[i * 2] = out[i * 2 + 1] = clamped;
        v.position += step;
      }
    }
  }
};

AudioSystem::AudioSystem() = default;

// The next world starts with the default master volume and no pause.
AudioSystem::~AudioSystem() {
  Audio::Reset();
  if (device_) {
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

AudioSystem& AudioSystem::Ensure(World& world) {
  if (auto* s = world.GetSystem<AudioSystem>()) return *s;
  return world.AddSystem<AudioSystem>();
}

bool AudioSystem::OpenDevice() {
  if (device_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning("no sound: {}", SDL_GetError());
    return false;
  }
  if (Mix_OpenAudio(AudioClip::kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Warning("no sound device: {}", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = std::make_unique<Device>();
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) && format == AUDIO_S16SYS && channels == 2) {
    device_->rate = rate;
  } else {
    Log::Warning("sound device format is not 16-bit stereo; no sound");
    device_.reset();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_HookMusic(&Device::Mix, device_.get());
  Log::Info("sound device open at {} Hz", device_->rate);
  return true;
}

bool AudioSystem::HasDevice() const { return device_ != nullptr; }

bool Audio::HasDevice() {
  auto* w = World::CurrentOrNull();
  auto* s = w ? w->GetSystem<AudioSystem>() : nullptr;
  return s && s->HasDevice();
}

void AudioSystem::Playing(AudioSource* s) {
  if (std::find(playing_.begin(), playing_.end(), s) == playing_.end()) playing_.push_back(s);
}

void AudioSystem::Stopped(AudioSource* s) { std::erase(playing_, s); }

void AudioSystem::ListenerOn(Listener* l) {
  std::erase(listeners_, l);
  listeners_.push_back(l);
}

void AudioSystem::ListenerOff(Listener* l) { std::erase(listeners_, l); }

void AudioSystem::Animate() {
  // The null backend's clock: real frame time, standing still while paused. A source that
  // reaches its end removes itself, so iterate over a copy.
  if (!Audio::paused) {
    advancing_ = playing_;
    for (AudioSource* s : advancing_) s->Advance(Time::unscaledDelta);
  }
  if (!device_) return;
  std::lock_guard<std::mutex> guard(device_->lock);
  device_->paused = Audio::paused;
  auto& voices = device_->voices;
  std::erase_if(voices, [&](const Device::Voice& v) {
    return std::none_of(playing_.begin(), playing_.end(), [&](const AudioSource* s) { return s == v.source && s->playId() == v.playId; });
  });
  for (const AudioSource* s : playing_) {
    auto it = std::find_if(voices.begin(), voices.end(), [&](const Device::Voice& v) { return v.source == s; });
    if (it == voices.end()) {
      voices.push_back(Device::Voice{s, s->playId(), s->clip, s->time() * (s->clip ? s->clip->sampleRate : 0)});
      it = voices.end() - 1;
    }
    it->volume = s->EffectiveVolume();
    it->pitch = std::max(0.0f, s->pitch);
    it->loop = s->loop;
  }
}

}  // namespace flycar
