#pragma once
#include <string>
#include <string_view>

#include "plugins/ads/AdEvents.h"
#include "plugins/ads/AdTypes.h"

namespace flycar {

// The ad mediation SDK of the game's own house network. It serves the maker's own games and
// offers from the creatives built into the game (content/ads) or from an ad server's inventory,
// shows them as interface overlays on unscaled time, and reports what happens through the 28
// notifications of Events(), delivered on the main thread at the start of a later frame.
//
// Overlay nodes (kept across scenes): "AdBanner" (320 × 50, bottom centre), "AdInterstitial" and
// "AdRewardedVideo" (full screen, blocking the game's interface); inside them "AdCreative" (the
// tap target that opens the creative's address) and, on the full-screen ads, "AdClose".
//
// The SDK lives with the running world: a new world starts a new, uninitialised SDK.
class Ads {
 public:
  // Behaviour of the source, load time, fill and failures; takes effect for later requests.
  static void Configure(const AdsConfig& config);
  static const AdsConfig& Config();

  // Reward notifications are handed to the game on the device (no server-side callback).
  static void SetClientSideCallbacks(bool on);
  // Writes a diagnostic report to the log once the SDK is initialised and its source read: the
  // key present and well formed, the ad source reachable, the creatives found.
  static void ValidateIntegration();
  // Starts the SDK with the application key (eight lowercase hexadecimal characters). A malformed
  // key is refused with an error line and no ad is served this run. Then the inventory is read
  // and the first rewarded video loads by itself. False when refused.
  static bool Init(std::string_view appKey);
  static bool IsInitialised();

  // Banner: each load makes a new request; display shows it once loaded; hide keeps it loaded.
  static void LoadBanner(BannerSize size, BannerPosition position);
  static void DisplayBanner();
  static void HideBanner();
  static void DestroyBanner();
  static bool IsBannerLoaded();
  static bool IsBannerShowing();

  // Interstitial.
  static bool IsInterstitialReady();
  static void LoadInterstitial();
  static void ShowInterstitial();
  static bool IsInterstitialShowing();

  // Rewarded video: loads by itself after initialisation and after each show.
  static bool IsRewardedVideoAvailable();
  static void ShowRewardedVideo();
  static bool IsRewardedVideoShowing();
  // An interstitial (also a demand-only one) or a rewarded video covers the game.
  static bool IsShowingFullScreen() { return IsInterstitialShowing() || IsRewardedVideoShowing(); }

  // Demand-only interstitials, by instance id.
  static void LoadISDemandOnlyInterstitial(const std::string& instanceId);
  static bool IsISDemandOnlyInterstitialReady(const std::string& instanceId);
  static void ShowISDemandOnlyInterstitial(const std::string& instanceId);

  // The notifications.
  static AdEvents& Events();

  // Eight lowercase hexadecimal characters.
  static bool IsWellFormedKey(std::string_view key);
  // The key as log lines show it: stars, with the last two characters for keys of eight or more.
  static std::string MaskKey(std::string_view key);
};

}  // namespace flycar
