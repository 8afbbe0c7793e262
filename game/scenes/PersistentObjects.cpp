/*
 * Creates three root nodes, one each for ads, sound and analytics, and wires their components
 * together at once.
 */
#include "game/scenes/PersistentObjects.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/designdata/GameURL.h"
#include "game/startup/BGSound.h"
#include "game/startup/Music.h"

namespace flycar {

void BuildAdManagerObject(World& world) {
  world.CreateNode("ForAdd").AddComponent<GoogleMobileAdsDemoScript>();
}

void BuildSoundObject(World& world) {
  Node& root = world.CreateNode("ForSound");
  // Gives each sound a child node with its own source, so one can play without cutting off
  // another, and returns a Ref for BGSound to keep.
  auto source = [&root](const char* name, std::shared_ptr<const AudioClip> clip, bool loop, float volume) {
    auto& s = root.CreateChild(name).AddComponent<AudioSource>();
    s.clip = std::move(clip);
    s.loop = loop;
    s.volume = volume;
    return Ref<AudioSource>(s);
  };
  auto& sound = root.AddComponent<BGSound>();
  sound.BackgroundSound = source("BackgroundSound", music::BackgroundLoop(), true, 1.0f);
  // Only the music joins this group; the other four sources keep the default one.
  sound.BackgroundSound->group = AudioGroup::Music;
  sound.BTSound = source("BTSound", Synth::Click(), false, 0.8f);
  sound.FocusSound = source("FocusSound", Synth::Focus(), false, 0.8f);
  sound.CheckPoint = source("CheckPoint", Synth::Chime(), false, 0.9f);
  // Starts without a clip, so one must be set before this source has anything to play.
  sound.Effect = source("Effect", nullptr, false, 0.8f);
  root.AddComponent<Listener>();
}

void BuildAnalyticsObject(World& world) {
  world.CreateNode("AnalyticsManager").AddComponent<AnalyticsManager>().gameURL = &GameURL::Asset();
}

}  // namespace flycar
