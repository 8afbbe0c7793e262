/*
 * Runs one level from the choice of the car to the end panels. Start sets up the stored car, sky
 * and mode; Update then counts down the clock or the fuel until one of them runs out. Time-up,
 * empty tank and crash all pass through EndState, which freezes the car and sets GameOver, the
 * flag that stops Update. The matching Resume method clears that flag, refills what ran out and
 * finishes in ResumeDriving. The unlock offer sets GameOver too, but bypasses EndState and is
 * closed by CarContinue or by a purchase.
 */
#include "game/level/PlayArea.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Quality.h"
#include "engine/render/Render.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/startup/BGSound.h"
#include "game/state/CarLocks.h"
#include "game/state/ClockHolds.h"
#include "game/state/SettingsKeys.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/FollowCamera.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

// Persistent objects looked up at the moment of use.
constexpr const char* kAdManagerName = "ForAdd";
constexpr const char* kSoundName = "ForSound";

// The ad manager on "ForAdd", or null when the object or its component is missing.
GoogleMobileAdsDemoScript* AdManager(const World& world) {
  Node* ads = world.Find(kAdManagerName);
  return ads ? ads->GetComponent<GoogleMobileAdsDemoScript>() : nullptr;
}

// Takes an unset reference quietly, so callers need not check which panels a level has.
void Show(const Ref<Node>& node, bool shown) {
  if (node) node->SetActive(shown);
}

// Two digits with a leading zero, the sign in front of them for a negative value.
std::string TwoDigits(std::int32_t value) {
  // The sign is written separately because the width in the format counts it: -5 would come out as
  // "-5" instead of "-05".
  return value < 0 ? fmt::format("-{:02}", -value) : fmt::format("{:02}", value);
}

}  // namespace

void PlayArea::Start() {
  Time::Release(clock_hold::kScene);

  int car = Settings::GetInt(keys::UserCar);
  if (car < 0 || car >= static_cast<int>(Cars.size()) || !Cars[car]) {
    Log::Error("PlayArea: stored car index {} has no car in this level; driving car 0", car);
    car = 0;
  }
  // Checked again because the fallback to car 0 can fail as well, when the list is empty or its
  // first entry is unset.
  if (car < static_cast<int>(Cars.size()) && Cars[car]) {
    Node& chosen = *Cars[car];
    chosen.SetActive(true);
    DM = chosen.GetComponent<DriveMe>();
    RCCV3 = chosen.GetComponent<VehicleController>();
    if (auto* camera = world().FindComponent<FollowCamera>()) camera->SetTarget(&chosen);
  } else {
    Log::Error("PlayArea: the level has no player car");
  }

  if (Node* sound = world().Find(kSoundName)) {
    // The level's camera hears the level while it runs; the music plays on, softer.
    if (auto* listener = sound->GetComponent<Listener>()) world().Destroy(*listener);
    // Adds a listener only if the camera has none. ListenerToForSound moves it back before the
    // level is left.
    if (auto* camera = world().FindComponent<FollowCamera>(); camera && !camera->node().GetComponent<Listener>())
      camera->node().AddComponent<Listener>();
    if (auto* bg = sound->GetComponent<BGSound>(); bg && bg->BackgroundSound) bg->BackgroundSound->volume = 0.5f;
  }

  changeSkyBox();

  Show(pauseAlert, false);
  Show(Crash, false);
  Show(timesUpCanvas, false);
  Show(lowFuleCanvas, false);
  Show(UnlockCarCanvas, false);

  Mode = Settings::GetInt(keys::Mode);
  // Mode 2 plays against the fuel and mode 1 against the clock. Any other value leaves both
  // displays as they are, and Update counts neither down.
  if (Mode == 2) {
    Show(TimesUp, false);
    Show(FuelTimer, true);
  } else if (Mode == 1) {
    Show(TimesUp, true);
    Show(FuelTimer, false);
  }

  AnalyticsManager::LevelStarted(car, Mode);
  AnalyticsManager::QualityPreset(Quality::Name(Quality::Current()));
  if (auto* ads = AdManager(world())) ads->HideBannerAds();
  WriteCoins(false);
  // Arms the unlock offer for this run: UpdateScore considers it only while this value is 0.
  Settings::SetInt(keys::FirstTime, 0);
}

void PlayArea::Update() {
  if (GameOver) return;
  CountRun();
  run_.seconds += Time::delta;
  if (Mode == 2) {
    // The needle falls half a degree per second and a tank is 90 degrees, so a tank lasts 180
    // seconds. This total is not reset by a refill: 270 seconds of driving reads as 1.5 tanks.
    run_.tanksUsed += Time::delta * 0.5f / 90.0f;
    FuelNeedleRotation += Time::delta * -0.5f;
    if (FuelNeedle) {
      const glm::vec3 e = FuelNeedle->LocalEulerAngles();
      FuelNeedle->SetLocalEulerAngles({e.x, e.y, FuelNeedleRotation});
    }
    // FuelOver sets GameOver through EndState, so the next Update returns early and the end is not
    // reported again.
    if (FuelNeedleRotation <= -90.0f) FuelOver();
  } else if (Mode == 1) {
    timerCounter -= Time::delta;
    WriteTime();
    if (timerCounter <= 0.0f) timeUpAlert();
  }
}

// Adds what has happened since the last call, so it may run at any moment, as EndState does. A
// collision count going from 2 to 5 adds 3 crashes; a count that has dropped adds none and becomes
// the new base.
void PlayArea::CountRun() {
  if (!DM) return;
  if (DM->collisionCount > crashesSeen_) run_.crashes += DM->collisionCount - crashesSeen_;
  crashesSeen_ = DM->collisionCount;
  if (!DM->node().ActiveInHierarchy()) return;  // a wreck moves nowhere
  const glm::vec3 p = DM->node().position();
  // The first call only records the position, otherwise the way from the world's origin to the
  // start would count as driven. The length is three-dimensional, so climbing in flight counts
  // too.
  if (carPositionKnown_) run_.metres += glm::length(p - lastCarPosition_);
  lastCarPosition_ = p;
  carPositionKnown_ = true;
}

// Distance switches to kilometres at 1000 m, so 1534 m reads "1.5 km". Seconds are cut, not
// rounded: 125.9 reads "2:05".
std::string PlayArea::RunSummaryText(const RunFigures& f, std::int32_t mode) {
  const std::string distance = f.metres < 1000.0f ? fmt::format("{} m", std::lround(f.metres))
                                                  : fmt::format("{:.1f} km", f.metres / 1000.0f);
  const int whole = static_cast<int>(f.seconds);
  const std::string spent = mode == 2 ? Words::Format("FUEL USED {0} TANKS", {fmt::format("{:.1f}", f.tanksUsed)})
                                      : Words::Format("TIME {0}", {fmt::format("{}:{:02}", whole / 60, whole % 60)});
  return Words::Format("COINS {0}    DISTANCE {1}    {2}    CRASHES {3}",
                       {Words::Number(f.coins), distance, spent, Words::Number(f.crashes)});
}

void PlayArea::WriteTime() {
  // A time span of whole milliseconds (halves away from zero), in ticks of 100 ns.
  const std::int64_t ms = std::llround(static_cast<double>(timerCounter) * 1000.0);
  // For 125.4 seconds this is 1,254,000,000 ticks, giving 2 minutes and 5 seconds. The divisions
  // cut towards zero, so the slightly negative value of the last frame still shows "00:00".
  TS = ms * 10'000;
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  Minutes = static_cast<std::int32_t>((TS / (60 * kTicksPerSecond)) % 60);
  Seconds = static_cast<std::int32_t>((TS / kTicksPerSecond) % 60);
  if (timeText) timeText->SetText(TwoDigits(Minutes) + ":" + TwoDigits(Seconds));
}

void PlayArea::WriteCoins(bool offerPanelToo) {
  const std::string text = std::to_string(CarLocks::Balance());
  if (CoinTxt) CoinTxt->SetText(text);
  if (offerPanelToo && CarCoinTxt) CarCoinTxt->SetText(text);
}

void PlayArea::changeSkyBox() {
  if (skyBox.empty()) {
    Log::Warning("PlayArea: the level has no sky materials; keeping the current sky");
    return;
  }
  Render::SetSky(skyBox[Random::Range(0, static_cast<int>(skyBox.size()))]);
}

void PlayArea::BTSound() {
  // The click belongs to the persistent sound object; without it the buttons stay silent.
  if (Node* sound = world().Find(kSoundName))
    if (auto* bg = sound->GetComponent<BGSound>()) bg->BTEffect();
}

// The buttons stay on screen for the two seconds between a car's destruction and the crash
// panel; a press on the wreck does nothing (the car's routines cannot run while it is gone).
void PlayArea::BoosterClick() {
  if (DM && DM->node().ActiveInHierarchy()) DM->BusterStart();
}

void PlayArea::FlyingClick() {
  if (DM && DM->node().ActiveInHierarchy()) DM->PlaneTakeClick();
}

// GB is 1 while driving forward and 2 in reverse. The new direction is worked out once at the top,
// so the gear, the mirrored picture, GB and the report all agree.
void PlayArea::changeReveseForword() {
  const bool toReverse = GB == 1;
  if (RCCV3) RCCV3->ShiftTo(toReverse ? -1 : 0);
  if (FR) FR->node().SetLocalScale({toReverse ? 1.0f : -1.0f, 1.0f, 1.0f});
  GB = toReverse ? 2 : 1;
  AnalyticsManager::Report(AnalyticEventParamNames::SettingButtonGear(), toReverse ? "reverse" : "forward");
}

void PlayArea::pauseClick() {
  BTSound();
  Show(mainCanvas, false);
  Show(pauseAlert, true);
  // This hold is the player's own, and resumeClick releases the same one; holds taken for other
  // reasons stay in force.
  Time::Hold(clock_hold::kPlayerPause);
  Audio::masterVolume = 0.0f;
  if (DM && DM->IsFlyCar) Show(joyStick, false);
}

void PlayArea::resumeClick() {
  AnalyticsManager::Report(AnalyticEventParamNames::PausePanelButtonResume(), "Resume");
  Time::Release(clock_hold::kPlayerPause);
  Audio::masterVolume = 1.0f;
  BTSound();
  Show(mainCanvas, true);
  Show(pauseAlert, false);
  if (DM && DM->IsFlyCar) Show(joyStick, true);
}

// Reverses the move made in Start: the camera belongs to the level, while the sound object
// outlives it and must hear the next scene. Call it before loading another scene.
void PlayArea::ListenerToForSound() {
  Node* sound = world().Find(kSoundName);
  if (!sound) return;
  if (auto* camera = world().FindComponent<FollowCamera>())
    if (auto* listener = camera->node().GetComponent<Listener>()) world().Destroy(*listener);
  if (!sound->GetComponent<Listener>()) sound->AddComponent<Listener>();
}

void PlayArea::restartClick() {
  AnalyticsManager::Report(AnalyticEventParamNames::PausePanelButtonRestart(), "Restart");
  BTSound();
  Time::Release(clock_hold::kScene);
  // The volume is shared by all scenes, so the silence of the pause or end panel has to be lifted
  // before leaving.
  Audio::masterVolume = 1.0f;
  ListenerToForSound();
  Scenes::Load("Loading");
}

void PlayArea::homeClick() {
  AnalyticsManager::Report(AnalyticEventParamNames::PausePanelButtonHome(), "Home");
  BTSound();
  Time::Release(clock_hold::kScene);
  Audio::masterVolume = 1.0f;
  if (auto* ads = AdManager(world())) {
    ads->Show_I();
    ads->ShowBannerAds();
  }
  ListenerToForSound();
  Settings::SetString(keys::SceneName, "Splash");
  Scenes::Load("Splash");
}

void PlayArea::moreClick() {
  BTSound();
  if (auto* ads = AdManager(world())) ads->MoreGame();
}

void PlayArea::rateClick() {
  BTSound();
  if (auto* ads = AdManager(world())) ads->RateUs();
}

// --- End states --------------------------------------------------------------------------

Button* PlayArea::BoosterButton() const { return booster.get(); }

// Reports the destruction at once, while the panel and the end of the run wait for Crashed.
void PlayArea::CrashedGame() {
  AnalyticsManager::CarDestroyed(DM ? DM->collisionCount : 0);
  Schedule("Crashed", 2.0, [this] { Crashed(); });
}

void PlayArea::timeUpAlert() {
  AnalyticsManager::LevelEnded("time_up", 0.0);
  EndState(timesUpCanvas.get());
}

void PlayArea::FuelOver() {
  AnalyticsManager::LevelEnded("fuel_over", 0.0);
  EndState(lowFuleCanvas.get());
}

// In fuel mode a needle at -45 gives (90 - 45) / 90, so 0.5 of the tank is reported.
void PlayArea::Crashed() {
  // What was left when the car went: seconds of the countdown, or the share of the tank.
  AnalyticsManager::LevelEnded("crash", Mode == 2 ? (90.0 + FuelNeedleRotation) / 90.0 : timerCounter);
  EndState(Crash.get());
}

void PlayArea::EndState(Node* panel) {
  // Takes in the last hits and metres before the summary is written, since Update stops counting
  // once GameOver is set.
  CountRun();
  const std::string summary = RunSummaryText(run_, Mode);
  for (auto& label : runSummary)
    if (label) label->SetText(summary);
  StartRoutine("addDisplay", addDisplay());
  Show(mainCanvas, false);
  if (panel) panel->SetActive(true);
  Audio::masterVolume = 0.0f;
  GameOver = true;
  // The panel takes no hold on the clock, so the car is kept in place by its body's constraints
  // instead.
  FreezeCar(true);
  if (DM) {
    if (DM->IsFlyCar) Show(joyStick, false);
    DM->BusterOff_Crash();
    DM->SetEnabled(false);
  }
}

Routine PlayArea::addDisplay() {
  // The namespace is needed because the member Seconds, the number on the countdown, hides the
  // function of that name here.
  co_await flycar::Seconds(0.5);
  if (auto* ads = AdManager(world())) ads->Show_I();
}

// Unfreezing clears every constraint on the body; it does not restore a set it had before.
void PlayArea::FreezeCar(bool frozen) {
  if (!RCCV3) return;
  if (auto* body = RCCV3->node().GetComponent<RigidBody>()) body->SetConstraints(frozen ? Freeze::All : Freeze::None);
}

// Clears the velocity once and leaves the body free, so the car can pick up speed again
// afterwards.
void PlayArea::StopCar() {
  if (!RCCV3) return;
  if (auto* body = RCCV3->node().GetComponent<RigidBody>()) body->SetVelocity(glm::vec3(0.0f));
}

// --- Continues ---------------------------------------------------------------------------

void PlayArea::TimerContinue() { ContinueRequest(1); }

void PlayArea::FuelContinue() { ContinueRequest(2); }

void PlayArea::CrashContinue() { ContinueRequest(0); }

// The number picks the video button and the end being continued: 0 crash, 1 time, 2 fuel. Without
// a network or the ad object it returns before touching the button, which therefore stays usable.
void PlayArea::ContinueRequest(int button) {
  if (Application::Reachability() == NetworkReachability::NotReachable) return;
  if (!world().Find(kAdManagerName)) return;
  if (button < static_cast<int>(VideoButton.size()) && VideoButton[button])
    VideoButton[button]->SetInteractable(false);
  // The buttons come back after five seconds whatever became of the ad, so a failed one can be
  // asked for again.
  Schedule("EnableButton", 5.0, [this] { EnableButton(); });
  // All three flags are written on each request, so exactly one is true and none is left over from
  // an earlier end.
  GoogleMobileAdsDemoScript::Crashed = button == 0;
  GoogleMobileAdsDemoScript::TimeOut = button == 1;
  GoogleMobileAdsDemoScript::FuelOver = button == 2;
  if (auto* ads = AdManager(world())) {
    ads->rewardRun = *this;  // the reward belongs to this run
    ads->Show_R();
  }
}

void PlayArea::EnableButton() {
  for (auto& b : VideoButton)
    if (b) b->SetInteractable(true);
}

// The shared last step of the three continues, undoing what EndState did to the car: constraints,
// joystick and the disabled DriveMe.
void PlayArea::ResumeDriving() {
  if (BGSound* sound = BGSound::OnForSound(world())) sound->Play(BGSound::Jingle::Continue);
  FreezeCar(false);
  if (DM && DM->IsFlyCar) Show(joyStick, true);
  if (DM) DM->SetEnabled(true);
}

void PlayArea::ResumeTime() {
  AnalyticsManager::LevelContinued("time_up");
  Show(mainCanvas, true);
  Show(timesUpCanvas, false);
  Audio::masterVolume = 1.0f;
  GameOver = false;
  // Gives a fresh three minutes. The run's figures are kept, so the next summary covers the time
  // before the continue as well.
  timerCounter = 180.0f;
  ResumeDriving();
}

void PlayArea::ResumeFuel() {
  AnalyticsManager::LevelContinued("fuel_over");
  Show(mainCanvas, true);
  Show(lowFuleCanvas, false);
  Audio::masterVolume = 1.0f;
  GameOver = false;
  // Zero is a full tank, good for another 180 seconds.
  FuelNeedleRotation = 0.0f;
  ResumeDriving();
}

void PlayArea::ResumeCrash() {
  AnalyticsManager::LevelContinued("crash");
  Show(mainCanvas, true);
  Show(Crash, false);
  Audio::masterVolume = 1.0f;
  GameOver = false;
  if (DM) DM->collisionCount = 0;
  // Reset together with the collision count. With an old 5 left here, a hit before the next
  // CountRun would go uncounted. The run's own crash total stays.
  crashesSeen_ = 0;
  if (RCCV3) {
    RCCV3->repairNow = true;
    // Brings back the wreck, which is inactive after its destruction, before ResumeDriving frees
    // its body and enables its controls.
    RCCV3->node().SetActive(true);
  }
  if (DM && DM->Blast) DM->Blast->SetActive(false);
  ResumeDriving();
}

// --- Rewards -----------------------------------------------------------------------------

void PlayArea::UpdateScore() {
  CarLocks::AddCoins(1);
  ++run_.coins;
  AnalyticsManager::CheckpointReached(1);
  WriteCoins(true);
  // Every checkpoint earns its coin, but the offer below is considered once per run, at the first
  // one.
  if (Settings::GetInt(keys::FirstTime) != 0) return;

  for (auto& lock : Car_Lock)
    if (lock) lock->Show(false);
  for (int i = 0; i < static_cast<int>(Car_Lock.size()); ++i)
    if (Car_Lock[i] && Settings::GetInt(keys::CarLockKey(i)) == 0) Car_Lock[i]->Show(true);

  const std::int32_t balance = CarLocks::Balance();
  bool offer = false;
  // Car 2 is considered only once car 1 is unlocked. While car 1 is locked, a balance below its
  // price means no offer.
  if (Settings::GetInt(keys::CarLockKey(1)) == 0)
    offer = balance >= CarLocks::Price(1);
  else if (Settings::GetInt(keys::CarLockKey(2)) == 0)
    offer = balance >= CarLocks::Price(2);
  if (offer) {
    for (int car = 0; car < static_cast<int>(UnlockButtons.size()); ++car)
      if (UnlockButtons[car])
        UnlockButtons[car]->SetInteractable(!CarLocks::IsUnlocked(car) && balance >= CarLocks::Price(car));
    Show(mainCanvas, false);
    Audio::masterVolume = 0.0f;
    // Stops the countdown and the counting of the run without ending it: no end is reported and
    // the body is not frozen.
    GameOver = true;
    StopCar();
    Show(UnlockCarCanvas, true);
  }
  // Written even when no offer was made, so coins earned later in the same run do not bring one
  // up.
  Settings::SetInt(keys::FirstTime, keys::kFirstCheckpointScored);
}

// Every attempt is reported, but only a completed purchase gets past the switch and leaves the
// level. The other outcomes return with the offer still open.
void PlayArea::UnlockCar(std::int32_t Carno) {
  const CarLocks::Purchase purchase = CarLocks::Buy(Carno);
  AnalyticsManager::CarPurchase(Carno, CarLocks::Price(Carno), "offer", purchase == CarLocks::Purchase::Bought);
  switch (purchase) {
    case CarLocks::Purchase::Bought:
      if (BGSound* sound = BGSound::OnForSound(world())) sound->Play(BGSound::Jingle::Purchase);
      break;
    case CarLocks::Purchase::AlreadyUnlocked:
      Log::Info("PlayArea: car {} is already unlocked; nothing charged", Carno);
      return;
    case CarLocks::Purchase::NotSaved:
      // Nothing changed: the offer stays open so the player may try again or drive on.
      if (PurchaseMessage) PurchaseMessage->node().SetActive(true);  // built with its text
      return;
    case CarLocks::Purchase::TooFewCoins:
    case CarLocks::Purchase::NotForSale: return;
  }
  if (PurchaseMessage) PurchaseMessage->node().SetActive(false);
  WriteCoins(true);
  Audio::masterVolume = 1.0f;
  if (Carno < static_cast<int>(Car_Lock.size()) && Car_Lock[Carno]) Car_Lock[Carno]->Show(false);
  Scenes::Load("Splash");
}

// Turns the offer down and carries on with the clock and fuel as they stood. The car is stopped
// again because its body was free to move while the panel was up.
void PlayArea::CarContinue() {
  Audio::masterVolume = 1.0f;
  GameOver = false;
  StopCar();
  Show(UnlockCarCanvas, false);
  if (PurchaseMessage) PurchaseMessage->node().SetActive(false);
  Show(mainCanvas, true);
}

void PlayArea::DumpState(nlohmann::json& out) const {
  out["Mode"] = Mode;
  out["GameOver"] = GameOver;
  out["timerCounter"] = timerCounter;
  out["FuelNeedleRotation"] = FuelNeedleRotation;
  out["GB"] = GB;
  // Metres are rounded to tenths and seconds to hundredths, so 12.34 m is written as about 12.3.
  out["run"] = {{"coins", run_.coins}, {"metres", std::round(run_.metres * 10.0f) / 10.0f},
                {"seconds", std::round(run_.seconds * 100.0f) / 100.0f}, {"tanksUsed", run_.tanksUsed},
                {"crashes", run_.crashes}};
}

}  // namespace flycar
