#pragma once
#include <string>

#include "engine/Component.h"
#include "plugins/ads/AdTypes.h"

namespace flycar {

// On the root of each ad overlay: what the ad is and how far it has played, for state dumps.
// The SDK writes the fields; the overlay's nodes are laid out by the SDK each frame.
class AdOverlayView : public Component {
 public:
  FLYCAR_COMPONENT(AdOverlayView)

  AdFormat format = AdFormat::Banner;  // what kind of ad this is
  std::string creative;                // the creative's id
  std::string instanceId;              // demand-only interstitials: their instance id
  double elapsed = 0.0;                // real seconds on screen
  double length = 0.0;                 // video length, seconds (rewarded)
  bool closeShown = false;             // the close button can be used
  bool ended = false;                  // the video has played to its end

  void DumpState(nlohmann::json& out) const override;
};

}  // namespace flycar
