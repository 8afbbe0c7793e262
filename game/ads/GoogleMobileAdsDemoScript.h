#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

namespace flycar {

class Image;
class Node;
class Texture;
struct AdError;
struct AdPlacement;

// The ad manager on "ForAdd": lives once for the whole run and survives scene loads. Its
// creation writes the first-install defaults of the player state; before its first frame it
// starts the ad SDK and subscribes its 28 handlers. It offers the placement operations of the
// menu and the level, carries the flags that say which continue a rewarded video is for, pauses
// the game while a full-screen ad shows, routes the reward at the video's close, and fetches the
// promotion record for the menu's marketing panel.
class GoogleMobileAdsDemoScript : public Component {
 public:
  FLYCAR_COMPONENT(GoogleMobileAdsDemoScript)

  GoogleMobileAdsDemoScript();

  std::string MainString;                     // last downloaded promotion text
  std::vector<std::string> splitedString;     // that text split at commas
  std::string applinkURL;                     // store address of the promoted app
  std::string texturelinkURL;                 // address of the promotion picture
  std::shared_ptr<const Texture> marketingTexture;  // downloaded promotion picture
  std::string marketingAppName;               // name of the promoted app
  std::string base_urlget;                    // address of the promotion record (set at construction)
  bool rewarded = false;                      // a reward was reported for the video now showing
  // The level run that asks for the next rewarded video (its level controller, set with the
  // continue flags); a reward goes to the run that asked for it, or nowhere once it is gone.
  Ref<Component> rewardRun;

  // Singleton rule: the first becomes Instance, survives scene loads and runs the first-install
  // defaults; a later copy destroys its own node and does nothing else.
  void Awake() override;
  // SDK start: client-side callbacks, integration check, initialisation, the 28 subscriptions,
  // the first interstitial load.
  void Start() override;
  void OnDestroy() override;

  // Placement operations.
  void ShowBannerAds();
  void HideBannerAds();
  void Show_I();
  void Show_R();
  void RateUs();
  void MoreGame();

  // Promotion feed: the record, then its picture into the menu's marketing panel.
  Routine getAllData();
  Routine getTexture();

  void DumpState(nlohmann::json& out) const override;

  static inline Ref<GoogleMobileAdsDemoScript> Instance;  // the single live ad manager
  static inline bool Crashed = false;   // the next rewarded video continues a crash
  static inline bool TimeOut = false;   // the next rewarded video continues a time-up
  static inline bool FuelOver = false;  // the next rewarded video continues a fuel-over
  static inline std::string appKey;     // SDK application key, from the deployment
  static inline std::string applink;    // the game's own store page, from the deployment

  // The menu's marketing panel while the menu is live: its picture and the panel itself.
  struct MarketingPanel {
    Image* posterImage = nullptr;
    Node* marketingPanel = nullptr;
  };
  // Finds the live menu's panel; the menu installs it (empty: no menu is live).
  static inline std::function<bool(MarketingPanel&)> LiveMenu;

  // The ad manager's part of the state dump's "globals": the flags, the reward, what the SDK
  // shows or has ready, and the promotion fields.
  static void DumpGlobals(nlohmann::json& globals);
  // Back to the start-of-run class state (tests).
  static void ResetForTests();

 private:
  // Game pause while a full-screen ad shows, and its end.
  void PauseGame();
  void ResumeGame();
  // Reward routing at the rewarded video's close.
  void RouteReward();
  // The 28 subscriptions, in order.
  void Subscribe();

  // Handlers of the SDK's notifications.
  void BannerAdLoadedEvent();
  void BannerAdLoadFailedEvent(const AdError& error);
  void BannerAdClickedEvent();
  void BannerAdScreenPresentedEvent();
  void BannerAdScreenDismissedEvent();
  void BannerAdLeftApplicationEvent();
  void InterstitialAdReadyEvent();
  void InterstitialAdLoadFailedEvent(const AdError& error);
  void InterstitialAdShowSucceededEvent();
  void InterstitialAdShowFailedEvent(const AdError& error);
  void InterstitialAdClickedEvent();
  void InterstitialAdOpenedEvent();
  void InterstitialAdClosedEvent();
  void InterstitialAdReadyDemandOnlyEvent(const std::string& instanceId);
  void InterstitialAdLoadFailedDemandOnlyEvent(const std::string& instanceId, const AdError& error);
  void InterstitialAdShowFailedDemandOnlyEvent(const std::string& instanceId, const AdError& error);
  void InterstitialAdClickedDemandOnlyEvent(const std::string& instanceId);
  void InterstitialAdOpenedDemandOnlyEvent(const std::string& instanceId);
  void InterstitialAdClosedDemandOnlyEvent(const std::string& instanceId);
  void InterstitialAdRewardedEvent();
  void RewardedVideoAdOpenedEvent();
  void RewardedVideoAdClosedEvent();
  void RewardedVideoAvailabilityChangedEvent(bool available);
  void RewardedVideoAdStartedEvent();
  void RewardedVideoAdEndedEvent();
  void RewardedVideoAdRewardedEvent(const AdPlacement& placement);
  void RewardedVideoAdShowFailedEvent(const AdError& error);
  void RewardedVideoAdClickedEvent(const AdPlacement& placement);

  // The run that asked for the video whose reward was reported.
  Ref<Component> rewardedRun_;
};

}  // namespace flycar
