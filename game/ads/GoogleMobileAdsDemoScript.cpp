/*
 * Runs the game's ads from SDK setup to reward, and downloads a promoted app's record and picture.
 * Awake settles which copy lives and stores the deployment values, and Start then brings up the
 * SDK and connects its events to the handlers below. A shown ad pauses sound and clock until its
 * close event. A rewarded video passes through three steps: the level sets the static continue
 * flags and rewardRun, the reward event marks the reward as earned, and the close event hands it
 * to that run. The promotion side runs as two chained routines that end at the live menu's panel.
 */
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/ads/PromotionRecord.h"

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/SingleInstance.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "game/ads/RewardedContinue.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/analytics/catalogue/EventCatalogue.h"
#include "game/deployment/Deployment.h"
#include "game/state/ClockHolds.h"
#include "game/state/FirstRun.h"
#include "plugins/ads/Ads.h"

namespace flycar {

namespace {

// The banner handlers' lines start with this rule, so they stand out in the log.
constexpr const char* kBannerRule = "---------------------------------------";  // 39 hyphens

// A refused address only leaves a warning in the log, so callers need no result to check. The
// second argument is just the word that names the address in that warning.
void OpenOutside(const std::string& url, const char* what) {
  if (!Application::OpenUrl(url)) Log::Warning("ad manager: the {} address \"{}\" was refused; nothing opens", what, url);
}

}  // namespace

// The record's address is a field of the object, so it is read here, while the static appKey and
// applink wait for Awake, where only the surviving copy writes them.
GoogleMobileAdsDemoScript::GoogleMobileAdsDemoScript() : base_urlget(Deployment::Current().PromotionUrl()) {}

// The single-instance check comes first, so a second copy leaves without rewriting the shared key
// and store link, repeating the first-install step or configuring the SDK again.
void GoogleMobileAdsDemoScript::Awake() {
  if (!BecomeSingleInstance(*this, Instance)) return;
  appKey = Deployment::Current().adAppKey;
  applink = Deployment::Current().applink();
  RunFirstInstallInitialisation();
  Ads::Configure(Deployment::Current().AdsSettings());  // the SDK exists from the scene's build on
}

// Order matters here: the key passed to Init was stored by Awake, and the handlers are connected
// before the first interstitial is requested, so the outcome of that load reaches them.
void GoogleMobileAdsDemoScript::Start() {
  // Without this check a rejected copy that still gets its Start would initialise the SDK again
  // and connect a second set of handlers.
  if (Instance.get() != this) return;  // a copy on its way out
  Ads::SetClientSideCallbacks(true);
  Ads::ValidateIntegration();
  Ads::Init(appKey);
  Subscribe();
  Ads::LoadInterstitial();
}

// A rejected copy is destroyed as well, and its end must not clear the reference to the ad manager
// that stays. Only the current Instance clears it.
void GoogleMobileAdsDemoScript::OnDestroy() {
  if (Instance.get() == this) Instance = nullptr;
}

// Connects the SDK's events to the private handlers. Nothing here disconnects them again, so the
// wrapper built by the lambda has to cope with events that arrive after this object is gone.
void GoogleMobileAdsDemoScript::Subscribe() {
  AdEvents& e = Ads::Events();
  const Ref<GoogleMobileAdsDemoScript> self(*this);
  // Each handler reaches the ad manager through a reference that reads null once it is gone.
  auto on = [self](auto method) {
    // The generic argument list lets one wrapper serve handlers without arguments as well as those
    // that take an error, a placement or an instance id. The arguments are passed on by const
    // reference, which matches the handlers' parameters.
    return [self, method](const auto&... args) {
      if (self) (self.get()->*method)(args...);
    };
  };
  using M = GoogleMobileAdsDemoScript;
  e.BannerAdLoadedEvent += on(&M::BannerAdLoadedEvent);
  e.BannerAdLoadFailedEvent += on(&M::BannerAdLoadFailedEvent);
  e.BannerAdClickedEvent += on(&M::BannerAdClickedEvent);
  e.BannerAdScreenPresentedEvent += on(&M::BannerAdScreenPresentedEvent);
  e.BannerAdScreenDismissedEvent += on(&M::BannerAdScreenDismissedEvent);
  e.BannerAdLeftApplicationEvent += on(&M::BannerAdLeftApplicationEvent);
  e.InterstitialAdReadyEvent += on(&M::InterstitialAdReadyEvent);
  e.InterstitialAdLoadFailedEvent += on(&M::InterstitialAdLoadFailedEvent);
  e.InterstitialAdShowSucceededEvent += on(&M::InterstitialAdShowSucceededEvent);
  e.InterstitialAdShowFailedEvent += on(&M::InterstitialAdShowFailedEvent);
  e.InterstitialAdClickedEvent += on(&M::InterstitialAdClickedEvent);
  e.InterstitialAdOpenedEvent += on(&M::InterstitialAdOpenedEvent);
  e.InterstitialAdClosedEvent += on(&M::InterstitialAdClosedEvent);
  e.InterstitialAdReadyDemandOnlyEvent += on(&M::InterstitialAdReadyDemandOnlyEvent);
  e.InterstitialAdLoadFailedDemandOnlyEvent += on(&M::InterstitialAdLoadFailedDemandOnlyEvent);
  e.InterstitialAdShowFailedDemandOnlyEvent += on(&M::InterstitialAdShowFailedDemandOnlyEvent);
  e.InterstitialAdClickedDemandOnlyEvent += on(&M::InterstitialAdClickedDemandOnlyEvent);
  e.InterstitialAdOpenedDemandOnlyEvent += on(&M::InterstitialAdOpenedDemandOnlyEvent);
  e.InterstitialAdClosedDemandOnlyEvent += on(&M::InterstitialAdClosedDemandOnlyEvent);
  e.InterstitialAdRewardedEvent += on(&M::InterstitialAdRewardedEvent);
  e.RewardedVideoAdOpenedEvent += on(&M::RewardedVideoAdOpenedEvent);
  e.RewardedVideoAdClosedEvent += on(&M::RewardedVideoAdClosedEvent);
  e.RewardedVideoAvailabilityChangedEvent += on(&M::RewardedVideoAvailabilityChangedEvent);
  e.RewardedVideoAdStartedEvent += on(&M::RewardedVideoAdStartedEvent);
  e.RewardedVideoAdEndedEvent += on(&M::RewardedVideoAdEndedEvent);
  e.RewardedVideoAdRewardedEvent += on(&M::RewardedVideoAdRewardedEvent);
  e.RewardedVideoAdShowFailedEvent += on(&M::RewardedVideoAdShowFailedEvent);
  e.RewardedVideoAdClickedEvent += on(&M::RewardedVideoAdClickedEvent);
}

// --- Placement operations ------------------------------------------------------------------

void GoogleMobileAdsDemoScript::ShowBannerAds() {
  // The readiness reported for a banner is always false, because a banner is loaded anew by each
  // call. Display is requested right after the load, without waiting for BannerAdLoadedEvent.
  AnalyticsManager::AdRequested("banner", false);
  Ads::LoadBanner(BannerSize::Banner, BannerPosition::Bottom);
  Ads::DisplayBanner();
}

void GoogleMobileAdsDemoScript::HideBannerAds() { Ads::HideBanner(); }

// One call either shows or loads, never both. If nothing is ready the call only starts a load, and
// since InterstitialAdReadyEvent just logs, the ad waits for a later call. The request is reported
// first, with the readiness found at that moment.
void GoogleMobileAdsDemoScript::Show_I() {
  AnalyticsManager::AdRequested("interstitial", Ads::IsInterstitialReady());
  if (Ads::IsInterstitialReady()) Ads::ShowInterstitial();
  else Ads::LoadInterstitial();
}

// Unlike Show_I this starts no load when nothing is available: the request is reported and the
// call ends. The caller sets the continue flag and rewardRun, as this method touches neither.
void GoogleMobileAdsDemoScript::Show_R() {
  AnalyticsManager::AdRequested("rewarded", Ads::IsRewardedVideoAvailable());
  if (Ads::IsRewardedVideoAvailable()) Ads::ShowRewardedVideo();
}

// Uses the link stored by Awake, so it has no address until an ad manager has woken. MoreGame
// instead asks the deployment at each call.
void GoogleMobileAdsDemoScript::RateUs() { OpenOutside(applink, "store page"); }

void GoogleMobileAdsDemoScript::MoreGame() { OpenOutside(Deployment::Current().developerLink(), "developer page"); }

// --- Pause and reward routing --------------------------------------------------------------

void GoogleMobileAdsDemoScript::PauseGame() {
  // Called once an ad is known to show, from InterstitialAdShowSucceededEvent and
  // RewardedVideoAdStartedEvent. The clock is held under a key of its own, which lets ResumeGame
  // lift exactly this hold.
  Audio::paused = true;
  Time::Hold(clock_hold::kFullScreenAd);
}

void GoogleMobileAdsDemoScript::ResumeGame() {
  Audio::paused = false;
  Time::Release(clock_hold::kFullScreenAd);  // a pause the player made stays
}

// Pays out at most once per reported reward: it returns at once unless a reward is pending and
// clears the mark at the end, even when the run is gone or no continue flag is set.
void GoogleMobileAdsDemoScript::RouteReward() {
  if (!rewarded) return;
  // Only the run that asked: after a restart or a trip home a new level is live, and the old
  // run's continue must not resume it.
  if (auto* level = dynamic_cast<RewardedContinue*>(rewardedRun_.get())) {
    // The flags are tested in a fixed order and the first one set wins. With TimeOut and Crashed
    // both true, for example, only ResumeTime is called. The flags themselves are left as they
    // are, so clearing them is not done here.
    if (TimeOut) level->ResumeTime();
    else if (FuelOver) level->ResumeFuel();
    else if (Crashed) level->ResumeCrash();
  } else {
    // A reference to a destroyed run reads null, and dynamic_cast of null gives null, so a
    // vanished run ends up here. So does a component that does not implement RewardedContinue.
    Log::Info("ad manager: the level run that asked for the rewarded video is gone; its reward is dropped");
  }
  rewarded = false;
}

// --- Handlers ------------------------------------------------------------------------------

void GoogleMobileAdsDemoScript::BannerAdLoadedEvent() {
  Log::Info("{}BannerAdLoadedEvent", kBannerRule);
  AnalyticsManager::AdEvent(catalogue::kAdFill, "banner");
}

void GoogleMobileAdsDemoScript::BannerAdLoadFailedEvent(const AdError& error) {
  Log::Info("{}BannerAdLoadFailedEvent code: {}, description: {}", kBannerRule, error.code, error.description);
}

void GoogleMobileAdsDemoScript::BannerAdClickedEvent() { Log::Info("{}BannerAdClickedEvent", kBannerRule); }

void GoogleMobileAdsDemoScript::BannerAdScreenPresentedEvent() {
  Log::Info("{}BannerAdScreenPresentedEvent", kBannerRule);
}

void GoogleMobileAdsDemoScript::BannerAdScreenDismissedEvent() {
  Log::Info("{}BannerAdScreenDismissedEvent", kBannerRule);
}

void GoogleMobileAdsDemoScript::BannerAdLeftApplicationEvent() {
  Log::Info("{}BannerAdLeftApplicationEvent", kBannerRule);
}

void GoogleMobileAdsDemoScript::InterstitialAdReadyEvent() { Log::Info("InterstitialAdReadyEvent"); }

void GoogleMobileAdsDemoScript::InterstitialAdLoadFailedEvent(const AdError& error) {
  Log::Info("InterstitialAdLoadFailedEvent code: {}, description: {}", error.code, error.description);
}

// The pause hangs on this event and not on InterstitialAdOpenedEvent, which only logs. A failed
// show therefore never pauses the game and needs no resume.
void GoogleMobileAdsDemoScript::InterstitialAdShowSucceededEvent() {
  Log::Info("InterstitialAdShowSucceededEvent");
  AnalyticsManager::AdEvent(catalogue::kAdShow, "interstitial");
  PauseGame();
}

void GoogleMobileAdsDemoScript::InterstitialAdShowFailedEvent(const AdError& error) {
  Log::Info("InterstitialAdShowFailedEvent code: {}, description: {}", error.code, error.description);
}

void GoogleMobileAdsDemoScript::InterstitialAdClickedEvent() { Log::Info("InterstitialAdClickedEvent"); }

void GoogleMobileAdsDemoScript::InterstitialAdOpenedEvent() { Log::Info("InterstitialAdOpenedEvent"); }

// Ends the pause begun when the ad showed, then requests the next interstitial at once so that a
// later Show_I can find one ready.
void GoogleMobileAdsDemoScript::InterstitialAdClosedEvent() {
  Log::Info("InterstitialAdClosedEvent");
  AnalyticsManager::AdEvent(catalogue::kAdClose, "interstitial");
  ResumeGame();
  Ads::LoadInterstitial();
}

// The demand-only handlers, from here to the closed one, only log the instance id and any error.
// They neither pause the game nor load another ad.
void GoogleMobileAdsDemoScript::InterstitialAdReadyDemandOnlyEvent(const std::string& instanceId) {
  Log::Info("InterstitialAdReadyDemandOnlyEvent instanceId: {}", instanceId);
}

void GoogleMobileAdsDemoScript::InterstitialAdLoadFailedDemandOnlyEvent(const std::string& instanceId,
                                                                        const AdError& error) {
  Log::Info("InterstitialAdLoadFailedDemandOnlyEvent instanceId: {}, code: {}, description: {}", instanceId,
            error.code, error.description);
}

void GoogleMobileAdsDemoScript::InterstitialAdShowFailedDemandOnlyEvent(const std::string& instanceId,
                                                                        const AdError& error) {
  Log::Info("InterstitialAdShowFailedDemandOnlyEvent instanceId: {}, code: {}, description: {}", instanceId,
            error.code, error.description);
}

void GoogleMobileAdsDemoScript::InterstitialAdClickedDemandOnlyEvent(const std::string& instanceId) {
  Log::Info("InterstitialAdClickedDemandOnlyEvent instanceId: {}", instanceId);
}

void GoogleMobileAdsDemoScript::InterstitialAdOpenedDemandOnlyEvent(const std::string& instanceId) {
  Log::Info("InterstitialAdOpenedDemandOnlyEvent instanceId: {}", instanceId);
}

void GoogleMobileAdsDemoScript::InterstitialAdClosedDemandOnlyEvent(const std::string& instanceId) {
  Log::Info("InterstitialAdClosedDemandOnlyEvent instanceId: {}", instanceId);
}

// Logs only. It does not set the reward mark, so an interstitial's reward never leads to a
// continue.
void GoogleMobileAdsDemoScript::InterstitialAdRewardedEvent() { Log::Info("InterstitialAdRewardedEvent"); }

void GoogleMobileAdsDemoScript::RewardedVideoAdOpenedEvent() { Log::Info("RewardedVideoAdOpenedEvent"); }

// The pause is lifted before the reward is routed, so the ad's hold on the clock is already
// released when the level is told to continue. Closing a video with no reported reward just
// resumes the game.
void GoogleMobileAdsDemoScript::RewardedVideoAdClosedEvent() {
  Log::Info("RewardedVideoAdClosedEvent");
  AnalyticsManager::AdEvent(catalogue::kAdClose, "rewarded");
  ResumeGame();
  RouteReward();
}

void GoogleMobileAdsDemoScript::RewardedVideoAvailabilityChangedEvent(bool available) {
  Log::Info("RewardedVideoAvailabilityChangedEvent value = {}", available ? "True" : "False");
}

void GoogleMobileAdsDemoScript::RewardedVideoAdStartedEvent() {
  Log::Info("RewardedVideoAdStartedEvent");
  AnalyticsManager::AdEvent(catalogue::kAdShow, "rewarded");
  PauseGame();
}

void GoogleMobileAdsDemoScript::RewardedVideoAdEndedEvent() { Log::Info("RewardedVideoAdEndedEvent"); }

// Only records the reward; the level continues at the close event, since the video may still cover
// the screen now.
void GoogleMobileAdsDemoScript::RewardedVideoAdRewardedEvent(const AdPlacement& placement) {
  Log::Info("RewardedVideoAdRewardedEvent amount = {} name = {}", placement.rewardAmount, placement.rewardName);
  rewarded = true;
  // Keeps the run that asked for this video apart from rewardRun, which outside code can set again
  // for the next request before this reward is routed.
  rewardedRun_ = rewardRun;
  AnalyticsManager::AdEvent(catalogue::kAdReward, "rewarded");
}

void GoogleMobileAdsDemoScript::RewardedVideoAdShowFailedEvent(const AdError& error) {
  Log::Info("RewardedVideoAdShowFailedEvent code: {}, description: {}", error.code, error.description);
}

void GoogleMobileAdsDemoScript::RewardedVideoAdClickedEvent(const AdPlacement& placement) {
  Log::Info("RewardedVideoAdClickedEvent name = {}", placement.rewardName);
}

// --- Promotion feed ------------------------------------------------------------------------

Routine GoogleMobileAdsDemoScript::getAllData() {
  HttpRequest request = Http::Get(base_urlget);
  co_await request;
  // A failed request leaves the fields of an earlier download untouched.
  if (request.isNetworkError() || request.isHttpError()) {
    Log::Info("Error : {}", request.error());
    Log::Info("Not Connected");
    co_return;
  }
  MainString = request.text();
  request.Dispose();
  if (MainString.empty()) co_return;
  splitedString = SplitPromotionRecord(MainString);
  if (splitedString.size() < 1) co_return;
  texturelinkURL = TrimmedPromotionPiece(splitedString[0]);
  if (splitedString.size() < 2) co_return;
  applinkURL = TrimmedPromotionPiece(splitedString[1]);
  if (splitedString.size() < 3) co_return;
  marketingAppName = TrimmedPromotionPiece(splitedString[2]);
  // The picture runs as a routine of its own on the ad manager, so this one can end here. It is
  // started only after a complete record, because it reads texturelinkURL and applinkURL.
  StartRoutine("getTexture", getTexture());
}

// Downloads the picture and opens the marketing panel if a menu is live when it arrives. The
// picture is kept in marketingTexture even if no panel can take it.
Routine GoogleMobileAdsDemoScript::getTexture() {
  HttpRequest request = Http::GetTexture(texturelinkURL);  // released when the routine ends
  co_await request;
  if (request.error().empty()) {
    if (request.texture()) marketingTexture = Texture::FromPicture(*request.texture(), "promotion");
    MarketingPanel menu;
    // LiveMenu is tested before the call because calling an empty std::function throws. The menu
    // is asked only now, after the wait, since it may have gone meanwhile. A record that points to
    // this game's own store page opens no panel, so the game does not advertise itself.
    if (LiveMenu && LiveMenu(menu) && applinkURL != applink) {
      // The menu may fill in either pointer as null, so each is checked by itself.
      if (menu.posterImage) menu.posterImage->SetTexture(marketingTexture);
      if (menu.marketingPanel) menu.marketingPanel->SetActive(true);
    }
  } else {
    Log::Warning("error:{}", request.error());
  }
}

// --- State dump ----------------------------------------------------------------------------

void GoogleMobileAdsDemoScript::DumpState(nlohmann::json& out) const {
  out["rewarded"] = rewarded;
  out["applinkURL"] = applinkURL;
  out["texturelinkURL"] = texturelinkURL;
  out["marketingAppName"] = marketingAppName;
  out["marketingTexture"] = static_cast<bool>(marketingTexture);
}

// Writes the static flags in any case, and with no live ad manager uses false and empty strings
// for its fields, so those keys are present either way.
void GoogleMobileAdsDemoScript::DumpGlobals(nlohmann::json& globals) {
  auto& a = globals["GoogleMobileAdsDemoScript"] = nlohmann::json::object();
  a["Instance"] = static_cast<bool>(Instance);
  a["Crashed"] = Crashed;
  a["TimeOut"] = TimeOut;
  a["FuelOver"] = FuelOver;
  a["rewarded"] = Instance && Instance->rewarded;
  a["applinkURL"] = Instance ? Instance->applinkURL : "";
  a["texturelinkURL"] = Instance ? Instance->texturelinkURL : "";
  a["marketingAppName"] = Instance ? Instance->marketingAppName : "";
  // Without a current world the dump ends here and the SDK keys are absent rather than false,
  // which a reader of the dump has to allow for.
  if (!World::CurrentOrNull()) return;
  a["sdkInitialised"] = Ads::IsInitialised();
  a["bannerShowing"] = Ads::IsBannerShowing();
  a["bannerLoaded"] = Ads::IsBannerLoaded();
  a["interstitialShowing"] = Ads::IsInterstitialShowing();
  a["interstitialReady"] = Ads::IsInterstitialReady();
  a["rewardedVideoShowing"] = Ads::IsRewardedVideoShowing();
  a["rewardedVideoAvailable"] = Ads::IsRewardedVideoAvailable();
}

// Clears the static state only. An ad manager that still exists is not destroyed and keeps its own
// fields, but with Instance null the next one to wake can take its place.
void GoogleMobileAdsDemoScript::ResetForTests() {
  Instance = nullptr;
  Crashed = TimeOut = FuelOver = false;
  appKey.clear();
  applink.clear();
  LiveMenu = nullptr;
}

}  // namespace flycar
