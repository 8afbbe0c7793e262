#pragma once
#include <array>
#include <cstddef>
#include <string>

namespace flycar {

// The three ad formats of the house network.
enum class AdFormat { Banner = 0, Interstitial = 1, Rewarded = 2 };
constexpr std::size_t kAdFormatCount = 3;

// "banner", "interstitial", "rewarded".
const char* AdFormatName(AdFormat format);

// Banner sizes the SDK knows; the house network serves the standard 320 × 50 banner.
enum class BannerSize { Banner };
// Where a banner sits.
enum class BannerPosition { Bottom, Top };

// A failure reported by a notification: a numeric code and a text for the log.
struct AdError {
  int code = 0;
  std::string description;
};

// Error codes of the notifications.
namespace ad_errors {
constexpr int kNotInitialised = 508;  // a request before a successful initialisation
constexpr int kNoFill = 509;          // the network had no ad for the request
constexpr int kLoadFailed = 510;      // the ad source or its picture could not be loaded
constexpr int kShowFailed = 520;      // the ad could not be shown
constexpr int kNotReady = 524;        // show asked for with no ad ready
}  // namespace ad_errors

// The reward of a rewarded video placement.
struct AdPlacement {
  std::string placementName = "DefaultRewardedVideo";
  std::string rewardName = "Continue";
  int rewardAmount = 1;
};

// When the reward notification of a video played to its end is sent.
enum class RewardTiming { BeforeClose, AfterClose };

// How the SDK behaves: where its creatives come from, how long loading takes, and which
// requests fail (set by the deployment for demos and by tests for every notification path).
struct AdsConfig {
  // "" : the creatives built into the game; "http://..." or "https://...": an ad server whose
  // inventory document is {source}/inventory.json; anything else: a local folder of the same form.
  std::string source;
  double loadDelay = 1.0;                    // seconds (real time) a load takes at least
  double fill = 1.0;                         // chance 0..1 that a load finds an ad
  std::array<bool, kAdFormatCount> failLoads{};  // loads of that format fail
  std::array<bool, kAdFormatCount> failShows{};  // shows of that format fail
  double interstitialCloseDelay = 3.0;       // seconds before the interstitial's close button shows
  double rewardedRetryDelay = 20.0;          // seconds before a failed video load is tried again
  RewardTiming rewardTiming = RewardTiming::BeforeClose;
  unsigned fillSeed = 1;                     // the fill draw's own random sequence
};

}  // namespace flycar
