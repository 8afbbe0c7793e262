/*
 * Builds banner, interstitial and video overlays as node trees and keeps their timed parts up to
 * date. Each builder makes a root that survives scene changes, adds an AdOverlayView holding the
 * content's data, and stores references to the nodes that change later. LayOut then turns the
 * elapsed time into the progress bar, countdown, picture motion and close button, so it must
 * follow a change of that time. Taps and closing go to the callbacks handed in. CreativeBox gives
 * the size a picture needs in these same layouts, so it must change along with the builders.
 */
#include "plugins/ads/AdOverlayView.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"
#include "plugins/ads/AdTextStyles.h"

namespace flycar {
namespace {

constexpr int kBannerOrder = 900;       // the banner canvas, over every scene's interface
constexpr int kFullScreenOrder = 1000;  // full-screen ads, over the banner too
constexpr glm::vec2 kBannerSize{320.0f, 50.0f};
constexpr float kInterstitialInset = 40.0f;  // margin around an interstitial's picture
constexpr float kVideoPushIn = 0.12f;        // a video's picture grows by this much over its length
const glm::vec4 kAdYellow{0.98f, 0.78f, 0.12f, 1.0f};

// Each element gets its UiRect here, which is why callers fetch that component without a null
// check.
Node& Element(Node& parent, std::string name) {
  Node& n = parent.CreateChild(std::move(name));
  n.AddComponent<UiRect>();
  return n;
}

Label& AddText(Node& n, std::string text, const TextStyle& style, TextAlign align = TextAlign::Center) {
  auto& label = n.AddComponent<Label>(std::move(text), style.fontSize);
  style.ApplyTo(label);
  label.alignment = align;
  return label;
}

// The "Ad" mark every creative carries.
void AddBadge(Node& parent, glm::vec2 anchor, glm::vec2 offset, float size) {
  Node& badge = Element(parent, "AdBadge");
  badge.GetComponent<UiRect>()->Place(anchor, offset, {size * 1.6f, size});
  auto& panel = badge.AddComponent<Panel>(kAdYellow);
  panel.cornerRadius = 4.0f;
  // The panel takes no taps, so it does not block the clickable picture under it.
  panel.raycastTarget = false;
  Node& text = Element(badge, "AdBadgeText");
  text.GetComponent<UiRect>()->Stretch();
  AddText(text, Words::Text("Ad"), ad_text::Badge(size));
}

// A root node of an overlay, kept across scenes, on its own canvas order.
Node& OverlayRoot(World& world, const char* name, int order) {
  Node& root = world.CreateNode(name);
  world.KeepAcrossScenes(root);
  auto& rect = root.AddComponent<UiRect>();
  rect.sortingOrder = order;
  return root;
}

AdOverlayView& AddView(Node& root, const AdOverlayContent& content) {
  auto& view = root.AddComponent<AdOverlayView>();
  view.format = content.format;
  view.creative = content.creative;
  view.instanceId = content.instanceId;
  // Only a video has a length; for the other formats it is 0 whatever the content says.
  view.length = content.format == AdFormat::Rewarded ? content.length : 0.0;
  return view;
}

// The title line at the bottom of a full-screen ad, on a dark backing that keeps it readable.
void AddFullScreenTitle(Node& root, const std::string& text, bool video) {
  Node& title = Element(root, "AdTitle");
  // A video's title is lifted 24 units more because the progress bar takes the bottom edge.
  title.GetComponent<UiRect>()->Place({0.5f, 0.0f}, {0.0f, video ? 26.0f : 2.0f}, {760.0f, 46.0f});
  auto& backing = title.AddComponent<Panel>(glm::vec4(0.0f, 0.0f, 0.0f, 0.6f));
  backing.cornerRadius = 12.0f;
  backing.raycastTarget = false;
  Node& titleText = Element(title, "AdTitleText");
  titleText.GetComponent<UiRect>()->Stretch();
  AddText(titleText, text, ad_text::Title());
}

Node& AddCloseButton(Node& root, std::function<void()> onClose) {
  Node& close = Element(root, "AdClose");
  close.GetComponent<UiRect>()->Place({1.0f, 1.0f}, {-12.0f, -12.0f}, {56.0f, 56.0f});
  auto& face = close.AddComponent<Panel>(glm::vec4(0.0f, 0.0f, 0.0f, 0.7f));
  face.cornerRadius = 28.0f;
  face.borderWidth = 2.0f;
  face.borderColor = glm::vec4(1.0f);
  close.AddComponent<Button>().OnClick(std::move(onClose));
  Node& cross = Element(close, "AdCloseText");
  cross.GetComponent<UiRect>()->Stretch();
  AddText(cross, "X", ad_text::CloseCross());
  return close;
}

// The bar along the bottom edge of a video and its fill (grown by LayOut).
Node& AddProgress(Node& root) {
  Node& bar = Element(root, "AdProgress");
  auto* barRect = bar.GetComponent<UiRect>();
  barRect->anchorMin = {0.0f, 0.0f};
  barRect->anchorMax = {1.0f, 0.0f};
  barRect->pivot = {0.5f, 0.0f};
  barRect->sizeDelta = {0.0f, 10.0f};
  bar.AddComponent<Panel>(glm::vec4(1.0f, 1.0f, 1.0f, 0.25f)).raycastTarget = false;
  Node& fill = Element(bar, "AdProgressFill");
  auto* fillRect = fill.GetComponent<UiRect>();
  // Both horizontal anchors start at the left edge with no extra size, so the fill has no width
  // until LayOut moves anchorMax.x; at 0.25 it covers a quarter of the bar at any screen width.
  fillRect->anchorMin = {0.0f, 0.0f};
  fillRect->anchorMax = {0.0f, 1.0f};
  fillRect->pivot = {0.0f, 0.5f};
  fillRect->sizeDelta = {0.0f, 0.0f};
  fill.AddComponent<Panel>(kAdYellow).raycastTarget = false;
  return fill;
}

}  // namespace

AdOverlayView& AdOverlayView::BuildBanner(World& world, const AdOverlayContent& content, std::function<void()> onTap) {
  Node& root = OverlayRoot(world, "AdBanner", kBannerOrder);
  root.GetComponent<UiRect>()->Place({0.5f, 0.0f}, {0.0f, 0.0f}, kBannerSize);
  root.AddComponent<Panel>(glm::vec4(1.0f));
  AdOverlayView& view = AddView(root, content);
  Node& picture = Element(root, "AdCreative");
  picture.GetComponent<UiRect>()->Stretch();
  picture.AddComponent<Image>(content.picture);
  picture.AddComponent<Button>().OnClick(std::move(onTap));
  view.creativeNode_ = picture;
  Node& title = Element(picture, "AdTitle");
  auto* titleRect = title.GetComponent<UiRect>();
  // The title takes the right 70 percent of the banner less 8 units: of 320 that is 224 - 8 = 216.
  titleRect->anchorMin = {0.3f, 0.0f};
  titleRect->anchorMax = {1.0f, 1.0f};
  titleRect->sizeDelta = {-8.0f, 0.0f};
  AddText(title, content.title, ad_text::BannerTitle());
  AddBadge(root, {0.0f, 1.0f}, {0.0f, 0.0f}, 14.0f);
  // The banner is built hidden, and its node must be activated to show it; a full-screen ad is
  // left active.
  root.SetActive(false);
  return view;
}

AdOverlayView& AdOverlayView::BuildFullScreen(World& world, const AdOverlayContent& content,
                                              std::function<void()> onTap, std::function<void()> onClose) {
  const bool video = content.format == AdFormat::Rewarded;
  Node& root = OverlayRoot(world, video ? "AdRewardedVideo" : "AdInterstitial", kFullScreenOrder);
  root.GetComponent<UiRect>()->Stretch();
  root.AddComponent<Panel>(glm::vec4(0.03f, 0.04f, 0.08f, 1.0f));  // covers and blocks the game
  AdOverlayView& view = AddView(root, content);

  Node& picture = Element(root, "AdCreative");
  picture.GetComponent<UiRect>()->Stretch(video ? 0.0f : kInterstitialInset);
  auto& image = picture.AddComponent<Image>(content.picture);
  // Must agree with keepAspect in CreativeBox: a video is stretched over the screen, an
  // interstitial keeps its proportions inside the margin.
  image.preserveAspect = !video;
  picture.AddComponent<Button>().OnClick(std::move(onTap));
  view.creativeNode_ = picture;

  AddFullScreenTitle(root, content.title, video);
  AddBadge(root, {0.0f, 1.0f}, {12.0f, -12.0f}, 24.0f);
  view.close_ = AddCloseButton(root, std::move(onClose));

  if (video) {
    view.progressFill_ = AddProgress(root);
    Node& countdown = Element(root, "AdCountdown");
    countdown.GetComponent<UiRect>()->Place({0.0f, 1.0f}, {60.0f, -14.0f}, {420.0f, 44.0f});
    view.countdown_ = AddText(countdown, "", ad_text::Countdown(), TextAlign::Left);
  } else {
    Node& timer = Element(root, "AdCloseTimer");
    // The countdown sits exactly where the hidden close button waits, and LayOut shows one or the
    // other.
    timer.GetComponent<UiRect>()->Place({1.0f, 1.0f}, {-12.0f, -12.0f}, {56.0f, 56.0f});
    AddText(timer, "", ad_text::CloseTimer());
    view.closeTimer_ = timer;
    view.close_->SetActive(false);
  }
  return view;
}

void AdOverlayView::LayOut(double closeDelay) {
  // A banner has no timed parts, and its builder sets neither close_ nor progressFill_, so it must
  // leave before they are used.
  if (format == AdFormat::Banner) return;
  if (format == AdFormat::Rewarded) {
    // The floor of 0.001 avoids a division by zero for a video without a length; clamping holds
    // the bar at full if the elapsed time runs past the end.
    const double progress = std::clamp(elapsed / std::max(length, 0.001), 0.0, 1.0);
    progressFill_->GetComponent<UiRect>()->anchorMax.x = static_cast<float>(progress);
    // Rounded up, so 15 s with 12.3 elapsed shows 3. The tiny 1e-9 keeps a rounding error just
    // above a whole second from showing one second more.
    const int left = static_cast<int>(std::ceil(length - elapsed - 1e-9));
    countdown_->SetText(ended ? "Reward earned" : "Reward in " + std::to_string(std::max(left, 0)) + " s");
    // A picture with motion: a slow push in with a sideways drift.
    const float push = 1.0f + kVideoPushIn * static_cast<float>(progress);
    creativeNode_->SetLocalScale({push, push, 1.0f});
    // The sine swings 18 units to each side about every 7.9 s (2 pi / 0.8), starting from the
    // centre.
    creativeNode_->GetComponent<UiRect>()->SetAnchoredPosition({static_cast<float>(std::sin(elapsed * 0.8) * 18.0), 0.0f});
    closeShown = true;
    return;
  }
  // With a delay of 5 and 3.2 elapsed, 1.8 remains and the timer shows 2. It never shows 0, as the
  // button replaces it once nothing remains.
  const double wait = closeDelay - elapsed;
  closeShown = wait <= 0.0;
  close_->SetActive(closeShown);
  closeTimer_->SetActive(!closeShown);
  if (!closeShown) closeTimer_->GetComponent<Label>()->SetText(std::to_string(static_cast<int>(std::ceil(wait))));
}

AdCreativeBox AdOverlayView::CreativeBox(AdFormat format, glm::vec2 screen) {
  // Rounding up keeps the box from being smaller than the area it fills. The minimum of 1 matters
  // on a tiny screen, where the interstitial's margins could make a side zero or negative.
  const auto side = [](float v) { return std::max(1, static_cast<int>(std::ceil(v))); };
  switch (format) {
    case AdFormat::Banner:
      return {side(std::min(kBannerSize.x, screen.x)), side(std::min(kBannerSize.y, screen.y)), false};
    case AdFormat::Interstitial:
      return {side(screen.x - 2.0f * kInterstitialInset), side(screen.y - 2.0f * kInterstitialInset), true};
    case AdFormat::Rewarded:
      // Stretched over the screen; its push-in only crops it, so the screen's size is enough.
      return {side(screen.x), side(screen.y), false};
  }
  return {side(screen.x), side(screen.y), false};
}

void AdOverlayView::DumpState(nlohmann::json& out) const {
  out["format"] = AdFormatName(format);
  out["creative"] = creative;
  if (!instanceId.empty()) out["instanceId"] = instanceId;
  // Rounded to milliseconds: 3.14159 is written as 3.142.
  out["elapsed"] = std::round(elapsed * 1000.0) / 1000.0;
  if (format == AdFormat::Rewarded) {
    out["length"] = length;
    out["ended"] = ended;
  }
  if (format != AdFormat::Banner) out["closeShown"] = closeShown;
}

}  // namespace flycar
