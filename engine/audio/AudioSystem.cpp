#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <future>
#include <unordered_map>

#include <AL/al.h>
#include <AL/alc.h>
#include <alsa/asoundlib.h>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"
#include "engine/audio/OpenAlLibrary.h"

namespace flycar {
namespace {

// ALSA's own messages (a machine without a sound card prints a dozen), swallowed.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// OpenAL Soft and ALSA write their complaints to stderr as they probe the devices; the game says
// once what the outcome means instead. A user who set ALSOFT_LOGLEVEL wants the libraries' own
// messages, so then both keep talking. Done before the first OpenAL call, which reads the level.
void QuietenSoundLibraries() {
  if (std::getenv("ALSOFT_LOGLEVEL")) return;
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  snd_lib_error_set_handler(&QuietAlsa);
}

// "No device" is said once a run, however many worlds try.
void SaySilentOnce(const char* why) {
  static bool said = false;
  if (said) return;
  said = true;
  Log::Warning("no audio device: the game is silent ({})", why);
}

// Our world is left-handed (z forward), OpenAL's right-handed: z turns round on the way.
void ToAl(ALuint source, ALenum what, const glm::vec3& v) { alSource3f(source, what, v.x, v.y, -v.z); }

}  // namespace

// The OpenAL Soft device and context, one buffer per clip and one source per playing AudioSource.
struct AudioSystem::Device {
  struct Voice {
    const AudioSource* source;
    unsigned playId;
    ALuint al = 0;
    glm::vec3 lastPosition{0.0f};
    bool pausedHere = false;
  };
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::unordered_map<const AudioClip*, std::pair<std::shared_ptr<const AudioClip>, ALuint>> buffers;
  // Clips made on demand longer than this are made on a worker, so a frame does not wait for them.
  static constexpr std::size_t kMadeInPlace = AudioClip::kSampleRate / 2;
  std::unordered_map<const AudioClip*, std::future<std::vector<ALshort>>> making;
  std::vector<Voice> voices;
  glm::vec3 listenerLast{0.0f};
  bool listenerKnown = false;

  ~Device() {
    for (auto& v : voices) alDeleteSources(1, &v.al);
    for (auto& [clip, entry] : buffers) alDeleteBuffers(1, &entry.second);
    alcMakeContextCurrent(nullptr);
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
  }

  // The clip's samples as 16-bit mono; the float samples of a clip made on demand go once
  // OpenAL holds these.
  static std::vector<ALshort> Pcm16(const AudioClip& clip) {
    const std::vector<float> samples = clip.Samples();
    std::vector<ALshort> pcm(samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<ALshort>(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
    return pcm;
  }

  // The clip's buffer, made once per clip; 0 while a long clip made on demand is still being
  // made on a worker (its source starts on the device when it is ready, at the point reached).
  ALuint BufferOf(const std::shared_ptr<const AudioClip>& clip) {
    if (auto it = buffers.find(clip.get()); it != buffers.end()) return it->second.second;
    std::vector<ALshort> pcm;
    if (!clip->make || clip->Frames() <= kMadeInPlace) {
      pcm = Pcm16(*clip);
    } else {
      auto& job = making[clip.get()];
      if (!job.valid()) job = std::async(std::launch::async, [clip] { return Pcm16(*clip); });
      if (job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
      pcm = job.get();
      making.erase(clip.get());
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(ALshort)),
                 clip->sampleRate);
    buffers.emplace(clip.get(), std::make_pair(clip, buffer));
    return buffer;
  }

  void Start(const AudioSource& s) {
    const ALuint buffer = BufferOf(s.clip);
    if (buffer == 0) return;  // tried again next frame
    Voice v{&s, s.playId()};
    alGetError();  // start from a clean error state
    alGenSources(1, &v.al);
    if (alGetError() != AL_NO_ERROR) return;  // out of sources: this one stays silent
    alSourcei(v.al, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(v.al, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    alSourcef(v.al, AL_SEC_OFFSET, static_cast<float>(s.time()));
    v.lastPosition = s.node().position();
    Update(v, s, 0.0f);
    alSourcePlay(v.al);
    voices.push_back(v);
  }

  void Update(Voice& v, const AudioSource& s, float dt) {
    alSourcef(v.al, AL_GAIN, s.GroupGain());
    alSourcef(v.al, AL_PITCH, std::max(0.01f, s.pitch));
    alSourcei(v.al, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    if (s.spatial) {
      const glm::vec3 p = s.node().position();
      const glm::vec3 velocity = dt > 0.0f ? (p - v.lastPosition) / dt : glm::vec3(0.0f);
      v.lastPosition = p;
      alSourcei(v.al, AL_SOURCE_RELATIVE, AL_FALSE);
      ToAl(v.al, AL_POSITION, p);
      ToAl(v.al, AL_VELOCITY, velocity);
      alSourcef(v.al, AL_REFERENCE_DISTANCE, std::max(0.01f, s.minDistance));
      alSourcef(v.al, AL_MAX_DISTANCE, std::max(s.minDistance + 0.01f, s.maxDistance));
      alSourcef(v.al, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
      alSourcei(v.al, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(v.al, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSource3f(v.al, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
      alSourcef(v.al, AL_ROLLOFF_FACTOR, 0.0f);
    }
  }

  void PlaceListener(const Listener* l, float dt) {
    if (!l) {
      // Nobody hears a spatial sound without a listener: far away from everything.
      alListener3f(AL_POSITION, 0.0f, -1.0e6f, 0.0f);
      listenerKnown = false;
      return;
    }
    const Node& n = l->node();
    const glm::vec3 p = n.position();
    const glm::vec3 velocity = listenerKnown && dt > 0.0f ? (p - listenerLast) / dt : glm::vec3(0.0f);
    listenerLast = p;
    listenerKnown = true;
    const glm::vec3 f = n.Forward(), u = n.Up();
    const ALfloat orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, -velocity.z);
    alListenerfv(AL_ORIENTATION, orientation);
  }
};

AudioSystem::AudioSystem() = default;

// The next world starts with the default master volume and no pause.
AudioSystem::~AudioSystem() {
  if (opening_.valid()) device_ = opening_.get();  // a device still opening is closed with the rest
  Audio::Reset();
}

AudioSystem& AudioSystem::Ensure(World& world) {
  if (auto* s = world.GetSystem<AudioSystem>()) return *s;
  return world.AddSystem<AudioSystem>();
}

std::unique_ptr<AudioSystem::Device> AudioSystem::MakeDevice() {
  QuietenSoundLibraries();
  if (const char* why = nullptr; !OpenAlLibrary::Load(&why)) {
    SaySilentOnce(why);
    return nullptr;
  }
  auto d = std::make_unique<Device>();
  d->device = alcOpenDevice(nullptr);
  if (!d->device) {
    SaySilentOnce("none could be opened");
    return nullptr;
  }
  d->context = alcCreateContext(d->device, nullptr);
  if (!d->context || !alcMakeContextCurrent(d->context)) {
    SaySilentOnce("the OpenAL context could not be made");
    return nullptr;
  }
  // Full volume within a source's near distance, fading linearly to silence at its far one.
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  alDopplerFactor(1.0f);
  alSpeedOfSound(343.3f);
  const ALCchar* name = alcGetString(d->device, ALC_DEVICE_SPECIFIER);
  Log::Info("sound device open: {}", name ? name : "default");
  return d;
}

bool AudioSystem::OpenDevice() {
  if (opening_.valid()) device_ = opening_.get();
  if (!device_) device_ = MakeDevice();
  return device_ != nullptr;
}

void AudioSystem::OpenDeviceSoon() {
  if (device_ || opening_.valid()) return;
  QuietenSoundLibraries();  // here: the environment is not changed while other threads read it
  opening_ = std::async(std::launch::async, &AudioSystem::MakeDevice);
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

std::optional<AudioSystem::DeviceVoice> AudioSystem::VoiceOf(const AudioSource& s) const {
  if (!device_) return std::nullopt;
  for (const auto& v : device_->voices) {
    if (v.source != &s) continue;
    DeviceVoice out;
    ALint state = 0, relative = 0;
    alGetSourcei(v.al, AL_SOURCE_STATE, &state);
    alGetSourcei(v.al, AL_SOURCE_RELATIVE, &relative);
    out.playing = state == AL_PLAYING;
    out.relative = relative == AL_TRUE;
    alGetSourcef(v.al, AL_GAIN, &out.gain);
    alGetSourcef(v.al, AL_PITCH, &out.pitch);
    alGetSource3f(v.al, AL_POSITION, &out.position.x, &out.position.y, &out.position.z);
    alGetSource3f(v.al, AL_VELOCITY, &out.velocity.x, &out.velocity.y, &out.velocity.z);
    out.position.z = -out.position.z;
    out.velocity.z = -out.velocity.z;
    return out;
  }
  return std::nullopt;
}

std::optional<float> AudioSystem::ListenerGain() const {
  if (!device_) return std::nullopt;
  ALfloat gain = 0.0f;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

std::optional<glm::vec3> AudioSystem::ListenerPosition() const {
  if (!device_) return std::nullopt;
  glm::vec3 p(0.0f);
  alGetListener3f(AL_POSITION, &p.x, &p.y, &p.z);
  p.z = -p.z;
  return p;
}

void AudioSystem::Animate() {
  // The null backend's clock: real frame time, standing still while paused. A source that
  // reaches its end removes itself, so iterate over a copy.
  if (!Audio::paused) {
    advancing_ = playing_;
    for (AudioSource* s : advancing_) s->Advance(Time::unscaledDelta);
  }
  if (!device_ && opening_.valid() && opening_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    device_ = opening_.get();
  if (!device_) return;
  Device& d = *device_;
  const float dt = Time::unscaledDelta;
  alListenerf(AL_GAIN, std::clamp(Audio::masterVolume, 0.0f, 1.0f));
  d.PlaceListener(ActiveListener(), dt);
  // Voices of sources that stopped or started over end here.
  std::erase_if(d.voices, [&](Device::Voice& v) {
    const bool current = std::any_of(playing_.begin(), playing_.end(),
                                     [&](const AudioSource* s) { return s == v.source && s->playId() == v.playId; });
    if (!current) {
      alSourceStop(v.al);
      alDeleteSources(1, &v.al);
    }
    return !current;
  });
  for (const AudioSource* s : playing_) {
    auto it = std::find_if(d.voices.begin(), d.voices.end(), [&](const Device::Voice& v) { return v.source == s; });
    if (it == d.voices.end()) {
      if (!Audio::paused && s->clip && s->clip->Frames() > 0) d.Start(*s);
      continue;
    }
    d.Update(*it, *s, dt);
    if (Audio::paused && !it->pausedHere) {
      alSourcePause(it->al);
      it->pausedHere = true;
    } else if (!Audio::paused && it->pausedHere) {
      alSourcePlay(it->al);
      it->pausedHere = false;
    }
  }
}

}  // namespace flycar
