#pragma once
#include <functional>
#include <string>
#include <vector>

#include "plugins/ads/AdTypes.h"

namespace flycar {

// One notification of the SDK: handlers subscribe with +=; the SDK raises it on the main thread
// between frames, never inside the call that caused it.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;
  AdEvent& operator+=(Handler handler) {
    handlers_.push_back(std::move(handler));
    return *this;
  }
  // Calls every handler in subscription order (the SDK's delivery; tests may call it too).
  void Raise(Args... args) const {
    const auto handlers = handlers_;  // a handler may subscribe more
    for (const auto& h : handlers)
      if (h) h(args...);
  }
  std::size_t size() const { return handlers_.size(); }
  void Clear() { handlers_.clear(); }

 private:
  std::vector<Handler> handlers_;
};

// The 28 notifications, in the order an integration usually subscribes them.
struct AdEvents {
  // Banner.
  AdEvent<> BannerAdLoadedEvent;
  AdEvent<AdError> BannerAdLoadFailedEvent;
  AdEvent<> BannerAdClickedEvent;
  AdEvent<> BannerAdScreenPresentedEvent;   // a screen opened over the game from the banner
  AdEvent<> BannerAdScreenDismissedEvent;   // that screen closed
  AdEvent<> BannerAdLeftApplicationEvent;   // a tap sent the player to the browser
  // Interstitial.
  AdEvent<> InterstitialAdReadyEvent;
  AdEvent<AdError> InterstitialAdLoadFailedEvent;
  AdEvent<> InterstitialAdShowSucceededEvent;
  AdEvent<AdError> InterstitialAdShowFailedEvent;
  AdEvent<> InterstitialAdClickedEvent;
  AdEvent<> InterstitialAdOpenedEvent;
  AdEvent<> InterstitialAdClosedEvent;
  // Demand-only interstitials, by instance id.
  AdEvent<std::string> InterstitialAdReadyDemandOnlyEvent;
  AdEvent<std::string, AdError> InterstitialAdLoadFailedDemandOnlyEvent;
  AdEvent<std::string, AdError> InterstitialAdShowFailedDemandOnlyEvent;
  AdEvent<std::string> InterstitialAdClickedDemandOnlyEvent;
  AdEvent<std::string> InterstitialAdOpenedDemandOnlyEvent;
  AdEvent<std::string> InterstitialAdClosedDemandOnlyEvent;
  // A rewarded interstitial granted its reward (house interstitials carry none).
  AdEvent<> InterstitialAdRewardedEvent;
  // Rewarded video.
  AdEvent<> RewardedVideoAdOpenedEvent;
  AdEvent<> RewardedVideoAdClosedEvent;
  AdEvent<bool> RewardedVideoAvailabilityChangedEvent;
  AdEvent<> RewardedVideoAdStartedEvent;
  AdEvent<> RewardedVideoAdEndedEvent;
  AdEvent<AdPlacement> RewardedVideoAdRewardedEvent;
  AdEvent<AdError> RewardedVideoAdShowFailedEvent;
  AdEvent<AdPlacement> RewardedVideoAdClickedEvent;

  // Handlers subscribed over all 28 notifications.
  std::size_t SubscriptionCount() const;
};

}  // namespace flycar
