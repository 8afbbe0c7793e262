/*
 * Runs the menu's three screens, title, car selection and mode selection, with screen_ as the
 * state MenuControls reads to route its keys. Click handlers switch nodes or cross-fade the
 * animation, and ShowCar redraws the car selection from current_Car. The chosen car, mode and
 * scene name go into Settings before the scene "Loading" is loaded. The sound object and the ad
 * manager are found by node name at each use, and the handlers do without them when the lookup
 * gives null.
 */
#include "game/menu/Splash.h"

#include <string>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "engine/audio/AudioSource.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/startup/BGSound.h"
#include "game/state/CarLocks.h"
#include "game/state/ClockHolds.h"
#include "game/state/FirstRun.h"
#include "game/state/SettingsKeys.h"
#include "game/ui/SettingsPanel.h"

namespace flycar {
namespace {

constexpr const char* kSoundName = "ForSound";
constexpr const char* kAdManagerName = "ForAdd";
constexpr float kModeFade = 0.15f;  // seconds of the mode selection's cross-fade

void Show(const Ref<Node>& node, bool shown) {
  if (node) node->SetActive(shown);
}

}  // namespace

void Splash::Awake() { instance = this; }

void Splash::Start() {
  Time::Release(clock_hold::kScene);  // an ad still on screen keeps its own hold
  Show(ChooseCar, false);
  screen_ = Screen::Title;
  WriteCoins();
  // Has to come before Sound_Chack, which reads whatever sound value this step leaves stored.
  RunFirstRunSoundDefault();
  Sound_Chack();
  settingsSeen_ = SettingsPanel::Revision();
  StartRoutine("AddDisplay", AddDisplay());
  AnalyticsManager::MenuShown();
  // The promotion poster and panel (moreGamePoster, marketingPanel) stay hidden in the scene
  // until the promotion steps of the menu's MenuPromotion, which start after this, show them.
}

void Splash::Update() {
  // The revision is compared each frame, but the icon is touched just after a change. Playback is
  // not started or stopped here.
  if (settingsSeen_ == SettingsPanel::Revision()) return;
  settingsSeen_ = SettingsPanel::Revision();
  if (Sound_Icon_Image) Sound_Icon_Image->SetTexture(Settings::GetInt(keys::Sound) == 1 ? Sound_Icon_On : Sound_Icon_off);
}

BGSound* Splash::Sound() const {
  Node* sound = world().Find(kSoundName);
  return sound ? sound->GetComponent<BGSound>() : nullptr;
}

GoogleMobileAdsDemoScript* Splash::AdManager() const {
  Node* ads = world().Find(kAdManagerName);
  return ads ? ads->GetComponent<GoogleMobileAdsDemoScript>() : nullptr;
}

void Splash::WriteCoins() {
  const std::string balance = std::to_string(CarLocks::Balance());
  for (const auto& text : CoinTxt)
    if (text) text->SetText(balance);
}

// Brings icon and music in line with the stored value without changing it; a value other than 0 or
// 1 leaves both as they are.
void Splash::Sound_Chack() {
  const std::int32_t sound = Settings::GetInt(keys::Sound);
  if (sound == 1) {
    if (Sound_Icon_Image) Sound_Icon_Image->SetTexture(Sound_Icon_On);
    if (BGSound* bg = Sound()) {
      bg->BGPlay();
      if (bg->BackgroundSound) bg->BackgroundSound->volume = 1.0f;
    }
  } else if (sound == 0) {
    if (Sound_Icon_Image) Sound_Icon_Image->SetTexture(Sound_Icon_off);
    if (BGSound* bg = Sound()) bg->BGStop();
  }
}

// Flips the stored value, then applies it at once to icon and music. The value read at the top
// decides the branch, so a single click cannot switch on and off again.
void Splash::BT_Sound_Click() {
  const std::int32_t sound = Settings::GetInt(keys::Sound);
  if (sound == 1) {
    Settings::SetInt(keys::Sound, 0);
    if (Sound_Icon_Image) Sound_Icon_Image->SetTexture(Sound_Icon_off);
    if (BGSound* bg = Sound()) bg->BGStop();
  } else if (sound == 0) {
    Settings::SetInt(keys::Sound, 1);
    if (Sound_Icon_Image) Sound_Icon_Image->SetTexture(Sound_Icon_On);
    if (BGSound* bg = Sound()) {
      bg->BGPlay();
      if (bg->BackgroundSound) bg->BackgroundSound->volume = 1.0f;
    }
  }
  // Read again after the switch, so the report carries the new state: a click at 1 stores 0 and
  // reports "off".
  AnalyticsManager::Report(AnalyticEventParamNames::SettingButtonVolume(),
                           Settings::GetInt(keys::Sound) == 1 ? "on" : "off");
}

void Splash::BTSound() {
  if (BGSound* bg = Sound()) bg->BTEffect();
}

void Splash::BT_Play_Click() {
  AnalyticsManager::Report(AnalyticEventParamNames::ScreenButtonTapSplash(), "Play");
  BTSound();
  Show(ChooseCar, true);
  Show(Splash_alert, false);
  screen_ = Screen::CarSelection;
  ShowCar();
}

// The one place that redraws the car selection; browsing, entering, coming back from the modes and
// a completed purchase all end here. All cars are hidden first, so at most one stays visible
// whatever was shown before.
void Splash::ShowCar() {
  for (const auto& car : Cars) Show(car, false);
  if (current_Car >= 0 && current_Car < static_cast<std::int32_t>(Cars.size())) Show(Cars[current_Car], true);
  // Stored while browsing, locked cars included. The check in Choose_Car_Next_Click is what keeps
  // a locked car from going on to the mode selection.
  Settings::SetInt(keys::UserCar, current_Car);
  Show(Lock, !CarLocks::IsUnlocked(current_Car));
  // Clears a failed purchase's message, which belongs to the car it was tried on.
  if (PurchaseMessage) PurchaseMessage->node().SetActive(false);
  // A car without an entry in Car_Prc shows 0. This is display alone: the purchase goes through
  // CarLocks, so both must hold the same prices.
  const std::int32_t price =
      current_Car >= 0 && current_Car < static_cast<std::int32_t>(Car_Prc.size()) ? Car_Prc[current_Car] : 0;
  if (Car_Price) Car_Price->SetText(Words::Format("{0} Coins", {Words::Number(price)}));
}

void Splash::LeftClick() {
  BTSound();
  current_Car -= 1;
  // Wraps to the last car: with 3 cars, left from 0 gives -1 and then 2.
  if (current_Car < 0) current_Car = static_cast<std::int32_t>(Cars.size()) - 1;
  ShowCar();
}

void Splash::RightClick() {
  BTSound();
  current_Car += 1;
  if (current_Car > static_cast<std::int32_t>(Cars.size()) - 1) current_Car = 0;
  ShowCar();
}

void Splash::Choose_Car_Next_Click() {
  BTSound();
  if (!CarLocks::IsUnlocked(current_Car)) return;
  // ChooseCar stays active behind the mode selection, which is why the way back needs just the
  // closing animation and ShowCar.
  if (Main) Main->CrossFade("ModeOpen", kModeFade);
  screen_ = Screen::ModeSelection;
}

void Splash::Choose_Mode_Back_Click() {
  BTSound();
  if (Main) Main->CrossFade("ModeClose", kModeFade);
  screen_ = Screen::CarSelection;
  ShowCar();
}

void Splash::Choose_Car_Back_Click() {
  BTSound();
  Show(ChooseCar, false);
  Show(Splash_alert, true);
  screen_ = Screen::Title;
  if (auto* ads = AdManager()) ads->Show_I();
}

void Splash::ModeClick(std::int32_t ModeNo) {
  AnalyticsManager::Report(AnalyticEventParamNames::ScreenButtonTapSelectLevel(), std::to_string(ModeNo));
  BTSound();
  // Mode and scene name are stored before the load, so they are already in place when the next
  // scene starts.
  Settings::SetInt(keys::Mode, ModeNo);
  Settings::SetString(keys::SceneName, "Main");
  Scenes::Load("Loading");
}

void Splash::UnlockCar() {
  // A car that is unlocked already is never charged again (CarLocks::Buy refuses it).
  const CarLocks::Purchase result = CarLocks::Buy(current_Car);
  // Reported for refused and unsaved purchases too; the last argument tells them apart from a
  // completed one.
  AnalyticsManager::CarPurchase(current_Car, CarLocks::Price(current_Car), "menu",
                                result == CarLocks::Purchase::Bought);
  // The message was built with its text, in the player's language.
  if (result == CarLocks::Purchase::NotSaved && PurchaseMessage) PurchaseMessage->node().SetActive(true);
  // Balance and car are redrawn after a completed purchase alone; returning here also keeps the
  // message above visible, since ShowCar would hide it.
  if (result != CarLocks::Purchase::Bought) return;
  if (BGSound* sound = Sound()) sound->Play(BGSound::Jingle::Purchase);
  WriteCoins();
  ShowCar();
}

void Splash::BT_RateUs_Click() {
  AnalyticsManager::Report(AnalyticEventParamNames::RateUsPopUpButtonTap(), "Rate");
  BTSound();
  if (auto* ads = AdManager()) {
    ads->RateUs();
    // Marked as used just when an ad manager was there to take the request; otherwise the stored
    // state stays unchanged.
    Settings::SetInt(keys::RateUs, keys::kRateUsUsed);
  }
}

void Splash::BT_Exit_Click() {
  AnalyticsManager::Report(AnalyticEventParamNames::ExitPopUpButtonTap(), "Exit");
  BTSound();
  Application::Quit();
}

Routine Splash::AddDisplay() {
  co_await Seconds(0.5);
  // Looked up after the wait rather than before it, so no pointer is held across the half second.
  if (auto* ads = AdManager()) ads->ShowBannerAds();
}

void Splash::DumpState(nlohmann::json& out) const {
  out["current_Car"] = current_Car;
  out["screen"] = screen_ == Screen::Title ? "title" : screen_ == Screen::CarSelection ? "cars" : "modes";
  out["url"] = url;
}

}  // namespace flycar
