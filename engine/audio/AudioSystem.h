#pragma once
#include <memory>
#include <vector>

#include "engine/System.h"

namespace flycar {

class World;
class AudioSource;
class Listener;

// Keeps the playing sources' timing (the null backend, headless and without a device) and, in
// windowed runs with a sound device, mixes them to SDL2_mixer's output.
class AudioSystem : public System {
 public:
  AudioSystem();
  ~AudioSystem() override;
  // The world's audio system, added if missing.
  static AudioSystem& Ensure(World& world);
  // Opens the sound device (windowed runs); false keeps the null backend.
  bool OpenDevice();
  bool HasDevice() const;

  void Playing(AudioSource* s);
  void Stopped(AudioSource* s);
  void ListenerOn(Listener* l);
  void ListenerOff(Listener* l);
  Listener* ActiveListener() const { return listeners_.empty() ? nullptr : listeners_.back(); }
  const std::vector<AudioSource*>& playing() const { return playing_; }

  void Animate() override;

 private:
  struct Device;
  std::vector<AudioSource*> playing_;
  std::vector<AudioSource*> advancing_;  // this frame's copy, reused
  std::vector<Listener*> listeners_;  // enabled order; the last one is active
  std::unique_ptr<Device> device_;
};

}  // namespace flycar
