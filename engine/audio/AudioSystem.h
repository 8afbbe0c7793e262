#pragma once
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/System.h"

namespace flycar {

class World;
class AudioSource;
class Listener;

// Keeps the playing sources' timing (the null backend, headless and without a device) and, in
// windowed runs with a sound device, plays them as OpenAL Soft sources: spatial sources placed
// in the world and heard from the active listener (distance, direction and Doppler), the others
// beside the listener; pitch, volume, master volume and the pause flag follow every frame.
class AudioSystem : public System {
 public:
  AudioSystem();
  ~AudioSystem() override;
  // The world's audio system, added if missing.
  static AudioSystem& Ensure(World& world);
  // Opens the sound device (windowed runs); false keeps the null backend.
  bool OpenDevice();
  // Opens the sound device on a worker thread, so the first frame does not wait for it: the
  // system takes it up in the first frame after it opened, and sources playing by then start on
  // it at the point they have reached. OpenDevice waits for it.
  void OpenDeviceSoon();
  bool HasDevice() const;

  void Playing(AudioSource* s);
  void Stopped(AudioSource* s);
  void ListenerOn(Listener* l);
  void ListenerOff(Listener* l);
  Listener* ActiveListener() const { return listeners_.empty() ? nullptr : listeners_.back(); }
  const std::vector<AudioSource*>& playing() const { return playing_; }

  // What the sound device does with a source, read back from it (tests, bug reports): no
  // value without a device or while the source has no voice there.
  struct DeviceVoice {
    bool playing = false;  // playing (false: paused or stopped)
    float gain = 0.0f;     // the source's own gain
    float pitch = 1.0f;
    bool relative = false;              // placed beside the listener (not spatial)
    glm::vec3 position{0.0f};           // in the world's coordinates
    glm::vec3 velocity{0.0f};           // for Doppler, world coordinates
  };
  std::optional<DeviceVoice> VoiceOf(const AudioSource& s) const;
  // The gain of the listener (the master volume) and its world position, read from the device.
  std::optional<float> ListenerGain() const;
  std::optional<glm::vec3> ListenerPosition() const;

  void Animate() override;

 private:
  struct Device;
  std::vector<AudioSource*> playing_;
  std::vector<AudioSource*> advancing_;  // this frame's copy, reused
  std::vector<Listener*> listeners_;  // enabled order; the last one is active
  // The device and its context, opened on the calling thread; null (said in the log) if none.
  static std::unique_ptr<Device> MakeDevice();
  std::unique_ptr<Device> device_;
  std::future<std::unique_ptr<Device>> opening_;  // OpenDeviceSoon's, until taken up
};

}  // namespace flycar
