#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/render/Texture.h"

namespace flycar {

// A full-screen fade overlay drawn in the immediate-mode pass. It starts fully covering the
// screen and clears by itself when its scene starts; BeginFade and EndFade only change the
// direction, so a fade always goes on from the current opacity. Real frame time drives it: a
// full-screen ad stops the game's clock, and a fade frozen under it would leave the screen dark
// once the ad is closed.
class Fading : public Component {
 public:
  FLYCAR_COMPONENT(Fading)

  std::shared_ptr<const Texture> fadeOutTexture;  // stretched over the whole screen
  float fadeSpeed = 0.8f;                          // opacity change per second of real time
  int drawDepth = -1000;                           // drawing depth: lower is on top
  float alpha = 1.0f;                              // current opacity, 0..1 after a pass
  float fadeDir = -1.0f;                           // -1 clears the screen, +1 covers it

  // Fades in (clears) from the scene's start.
  void Start() override;
  // Sets the direction and returns the speed; the opacity is left as it is.
  float BeginFade(float direction);
  // Covers the screen again.
  void EndFade();
  // One fade step, then the texture over the screen at the new opacity.
  void OnGui(Gui& gui) override;

  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
