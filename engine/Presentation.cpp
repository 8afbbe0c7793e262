#include "engine/Presentation.h"

#include "engine/InputSystem.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiSystem.h"

namespace flycar {

void InstallPresentationSystems(World& world, bool headless, bool stats) {
  InputSystem::Ensure(world);
  UiSystem::Ensure(world).showStats = stats;
  AnimationSystem::Ensure(world);
  RenderSystem::Ensure(world);
  Audio::Reset();
  AudioSystem& audio = AudioSystem::Ensure(world);
  if (!headless) audio.OpenDeviceSoon();  // the first frame does not wait for the sound device
}

}  // namespace flycar
