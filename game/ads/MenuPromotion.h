#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

namespace flycar {

class Image;
class Node;

// The menu's promotion hooks: the poster of a game from the cross-promotion catalogue, which
// opens that game's store page when tapped, and the promotion panel that the ad manager's
// promotion feed fills and opens. Sits in the menu scene; its start runs the promotion steps
// of the menu start. While it lives, the ad manager's feed finds the panel through it.
class MenuPromotion : public Component {
 public:
  FLYCAR_COMPONENT(MenuPromotion)

  Ref<Image> posterImage;     // picture of the promotion panel
  Ref<Node> marketingPanel;   // the promotion panel, hidden in the scene
  Ref<Image> moreGameImg;     // poster picture of the promoted game
  Ref<Node> moreGamePoster;   // the poster, hidden until its picture arrives
  std::string url;            // store address of the game on the poster; empty until it shows

  // The menu's live promotion component, or none.
  static inline Ref<MenuPromotion> instance;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The promotion steps of the menu start: the ad manager's promotion feed, a game from the
  // catalogue, its poster download and OpenImage. Each needs the one before.
  void PromotionSteps();
  // Waits a frame at a time for the chosen game's poster, then shows it.
  Routine OpenImage();
  // Poster: opens the game's store page and reports the tap.
  void PosterClick();
  // Panel: opens the promoted app's store page and hides the panel.
  void MarketingClick();
  // Panel: hides it.
  void CloseMarketing();

  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
