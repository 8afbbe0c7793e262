/*
 * Drives two separate promotions on the menu: the marketing panel, fed by the ad manager's
 * downloaded record, and a poster for a random game from the analytics manager's catalogue. Awake
 * publishes the panel through the ad manager's LiveMenu hook, and Start then launches the
 * downloads. The click handlers open the promoted address and report the tap.
 */
#include "game/ads/MenuPromotion.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/designdata/GameURL.h"

namespace flycar {

namespace {

// The result of a refused address stays in the log; the click handlers carry on as usual.
void OpenOutside(const std::string& address, const char* what) {
  if (!Application::OpenUrl(address))
    Log::Warning("menu: the {} address \"{}\" was refused; nothing opens", what, address);
}

}  // namespace

// The hook captures nothing and looks up the static instance at each call, so it can stay
// installed after this menu is gone and then simply returns false.
void MenuPromotion::Awake() {
  instance = this;
  GoogleMobileAdsDemoScript::LiveMenu = [](GoogleMobileAdsDemoScript::MarketingPanel& out) {
    // Live: the menu's component is set and its scene is still loaded.
    if (!instance || !instance->node().ActiveInHierarchy()) return false;
    out.posterImage = instance->posterImage.get();
    out.marketingPanel = instance->marketingPanel.get();
    return true;
  };
}

void MenuPromotion::Start() { PromotionSteps(); }

void MenuPromotion::OnDestroy() {
  // If a newer menu has already set instance in its Awake, the old one's end must leave it alone.
  if (instance.get() == this) instance = nullptr;
}

// The record download starts first and does not depend on the catalogue. Without an ad manager
// both promotions are skipped; without a catalogue only the poster is.
void MenuPromotion::PromotionSteps() {
  auto* ads = GoogleMobileAdsDemoScript::Instance.get();
  if (!ads) return;
  ads->StartRoutine("getAllData", ads->getAllData());  // on the ad manager: it outlives the menu
  if (!AnalyticsManager::instance || !AnalyticsManager::instance->gameURL) return;
  GameURL& catalogue = *AnalyticsManager::instance->gameURL;
  try {
    // The pick has to succeed before either poster routine starts, and an empty catalogue leaves
    // through the exception.
    catalogue.GetRandomGame();
  } catch (const std::out_of_range&) {
    Log::Info("menu: the promotion catalogue is empty; no poster");
    return;
  }
  StartRoutine("getTexture", catalogue.getTexture());  // on the menu: it ends with the menu
  StartRoutine("OpenImage", OpenImage());
}

// Checks once a frame until the catalogue has its picture, and gives up if the catalogue
// disappears. While no picture arrives the poster stays unopened.
Routine MenuPromotion::OpenImage() {
  const Ref<GameURL> catalogue = AnalyticsManager::instance ? AnalyticsManager::instance->gameURL : Ref<GameURL>();
  while (catalogue && !catalogue->randomTexture) co_await NextFrame();
  if (!catalogue) co_return;
  // Copied when the poster is shown, so a tap opens this address even if the catalogue later
  // changes.
  url = catalogue->randomGameUrl;
  if (moreGameImg) moreGameImg->SetTexture(Texture::FromPicture(*catalogue->randomTexture, "poster"));
  if (moreGamePoster) moreGamePoster->SetActive(true);
}

void MenuPromotion::PosterClick() {
  OpenOutside(url, "poster");
  // The game promoted now: the one whose poster the player tapped.
  const std::string promoted = AnalyticsManager::instance && AnalyticsManager::instance->gameURL
                                   ? AnalyticsManager::instance->gameURL->randomGameName
                                   : std::string();
  // The tap is reported even if the address was refused, with an empty name when there is no
  // catalogue.
  AnalyticsManager::LogFireBaseEvent(AnalyticEventParamNames::MarketingGameTap(), promoted, true);
}

// Closes the panel whether or not the address could be opened.
void MenuPromotion::MarketingClick() {
  AnalyticsManager::Report(AnalyticEventParamNames::MarketingPopUp(), "open");
  if (auto* ads = GoogleMobileAdsDemoScript::Instance.get()) OpenOutside(ads->applinkURL, "promotion");
  if (marketingPanel) marketingPanel->SetActive(false);
}

void MenuPromotion::CloseMarketing() {
  AnalyticsManager::Report(AnalyticEventParamNames::MarketingPopUp(), "close");
  if (marketingPanel) marketingPanel->SetActive(false);
}

void MenuPromotion::DumpState(nlohmann::json& out) const {
  out["url"] = url;
  // A missing node counts as not shown. ActiveSelf is the node's own switch, regardless of its
  // parents.
  out["posterShown"] = moreGamePoster && moreGamePoster->ActiveSelf();
  out["marketingPanelShown"] = marketingPanel && marketingPanel->ActiveSelf();
}

}  // namespace flycar
