#pragma once
#include "engine/Component.h"

namespace flycar {

class World;

// The loading scene's one behaviour: before its first frame it loads the scene whose name is
// stored under "SceneName" (a plain load: the loading scene stays until it is replaced). An empty
// or unknown name leaves the loading scene on screen with an error line in the log.
class Loading : public Component {
 public:
  FLYCAR_COMPONENT(Loading)
  // Reads "SceneName" and asks the engine for that scene.
  void Start() override;
};

// Builds the "Loading" scene: a loading picture and label, and the Loading component.
void BuildLoadingScene(World& world);

}  // namespace flycar
