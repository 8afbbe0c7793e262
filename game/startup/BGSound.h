#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/audio/AudioSource.h"

namespace flycar {

struct AudioClip;
class World;

// The game's music and its two short effects, on the object "ForSound" that survives scene
// loads so the music plays on from the menu into the levels. Music and effects sound only while
// "Flying_Game_Sound" reads 1, read from the store at every call. Other components look up
// "ForSound" by name each time and use this component.
class BGSound : public Component {
 public:
  FLYCAR_COMPONENT(BGSound)

  Ref<AudioSource> BackgroundSound;  // the music (volume 1 in the menu, 0.5 in a level)
  Ref<AudioSource> BTSound;          // button click
  Ref<AudioSource> FocusSound;       // the keyboard's or pad's focus moving to another control
  Ref<AudioSource> CheckPoint;       // checkpoint chime
  Ref<AudioSource> Effect;           // the other interface sounds (purchase, continue)

  // The live instance, null until the first one is created.
  static BGSound* Instance() { return instance.get(); }

  // Singleton rule: the first becomes the instance and survives scene loads; a later copy
  // destroys its own object and does nothing else.
  void Awake() override;
  void OnDestroy() override;

  // Starts the music if sound is on and it is not already playing.
  void BGPlay();
  // Stops the music, whatever the setting.
  void BGStop();
  // Plays the click from its start if sound is on.
  void BTEffect();
  // Plays the focus tick from its start if sound is on and the audio is not paused.
  void FocusEffect();
  // Plays the checkpoint chime from its start if sound is on.
  void CheckPoinPlay();
  // Plays an interface sound on the effects source if sound is on.
  void PlayEffect(const std::shared_ptr<const AudioClip>& clip);
  // The game's two jingles: a car bought, a run continued.
  enum class Jingle { Purchase, Continue };
  void Play(Jingle jingle);
  // The BGSound of "ForSound", or null (looked up by name at the moment of use).
  static BGSound* OnForSound(const World& world);

  void DumpState(nlohmann::json& out) const override;

  // Forgets the instance (tests start each world afresh).
  static void ResetForTests() { instance = nullptr; }

 private:
  static inline Ref<BGSound> instance;  // the live instance
  // "Flying_Game_Sound" reads exactly 1 now.
  static bool SoundOn();
};

}  // namespace flycar
