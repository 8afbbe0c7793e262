#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/audio/AudioClip.h"

namespace flycar {

// Which of the player's volumes a source follows.
enum class AudioGroup { Effects, Music };

// Plays a clip. Play() starts the clip from its beginning (also when it is already playing);
// a clip that does not loop stops by itself at its end. Spatial sources are quieter the farther
// they are from the active listener. Audio runs on real time (not the game's time scale) and
// stands still while Audio::paused is set.
class AudioSource : public Component {
 public:
  FLYCAR_COMPONENT(AudioSource)

  std::shared_ptr<const AudioClip> clip;  // what to play
  float volume = 1.0f;                     // 0..1
  float pitch = 1.0f;                      // playback rate (engine hum follows the engine)
  bool loop = false;                       // starts over at the end
  AudioGroup group = AudioGroup::Effects;  // whose volume applies
  bool playOnAwake = false;                // plays whenever the source is enabled
  bool spatial = false;                    // attenuated by distance to the listener
  float minDistance = 5.0f;                // full volume within this distance
  float maxDistance = 150.0f;              // silent beyond this distance

  // Starts the clip from its start (a disabled or inactive source warns and stays silent).
  void Play();
  void Stop();
  bool IsPlaying() const { return playing_; }
  // Seconds into the clip.
  double time() const { return time_; }
  // What is heard: volume × its group's volume × master volume × distance attenuation (0 while
  // paused or stopped).
  float EffectiveVolume() const;
  // The gain the source is given on the device: its volume × its group's volume.
  float GroupGain() const;

  // Advances the play position (the audio system calls it each frame unless paused).
  void Advance(double seconds);
  // Which play this is (changes on every Play, so the backend restarts its voice).
  unsigned playId() const { return playId_; }

  void OnEnable() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  bool playing_ = false;
  double time_ = 0.0;
  unsigned playId_ = 0;
};

}  // namespace flycar
