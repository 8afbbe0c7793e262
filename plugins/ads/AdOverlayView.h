#pragma once
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "plugins/ads/AdTypes.h"

namespace flycar {

class Label;
class Node;
class Texture;
class World;

// What an ad overlay shows.
struct AdOverlayContent {
  AdFormat format = AdFormat::Banner;
  std::string creative;                      // the creative's id
  std::string instanceId;                    // demand-only interstitials: their instance id
  std::string title;                         // the line of text drawn with the picture
  std::shared_ptr<const Texture> picture;    // the creative's picture
  double length = 0.0;                       // video length, seconds (rewarded)
};

// The box a creative's picture is drawn in on a screen, in pixels, and whether the picture keeps
// its proportions inside it (otherwise it is stretched over the box).
struct AdCreativeBox {
  int width = 0;
  int height = 0;
  bool keepAspect = false;
};

// On the root of each ad overlay: builds the overlay's nodes, places the close button, the
// countdown and the progress for the time on screen, and tells state dumps what the ad is and
// how far it has played. The SDK writes the state fields and calls LayOut each frame.
//
// Nodes: "AdBanner" (320 × 50 at the bottom centre) with "AdCreative" (tap target), "AdTitle",
// "AdBadge"; "AdInterstitial" and "AdRewardedVideo" (full screen) with "AdCreative", "AdTitle",
// "AdBadge", "AdClose", and "AdCloseTimer" (interstitial) or "AdCountdown" and "AdProgress" /
// "AdProgressFill" (rewarded video).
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

  // The banner overlay, kept across scenes and built inactive; a tap on the creative calls onTap.
  static AdOverlayView& BuildBanner(World& world, const AdOverlayContent& content, std::function<void()> onTap);
  // A full-screen overlay (interstitial or rewarded video), kept across scenes, laid out for its
  // first frame; the close button calls onClose.
  static AdOverlayView& BuildFullScreen(World& world, const AdOverlayContent& content, std::function<void()> onTap,
                                        std::function<void()> onClose);

  // Close button (after closeDelay seconds on an interstitial, at once on a video), countdown,
  // progress and the video's motion for the time on screen.
  void LayOut(double closeDelay);

  // Where the creative's picture is drawn for a format on a screen of that size. A picture is
  // never needed larger than this box, which is never larger than the screen.
  static AdCreativeBox CreativeBox(AdFormat format, glm::vec2 screen);

  void DumpState(nlohmann::json& out) const override;

 private:
  Ref<Node> creativeNode_, close_, closeTimer_, progressFill_;
  Ref<Label> countdown_;
};

}  // namespace flycar
