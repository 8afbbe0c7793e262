/*
 * Runs start-up as named routines: one polls the network and starts the analytics SDK, while
 * another animates the label and waits for AnalyticsManager::IsFirebaseInitied. That static flag
 * links them, since the SDK's continuation sets it and both ways into the menu read it. The normal
 * way syncs the design data before loading "Splash"; the offline way first stops the other
 * routines, waits a limited time for the flag and loads without a sync.
 */
#include "game/startup/FirebaseInit.h"

#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "engine/Words.h"
#include "engine/render/Window.h"
#include "game/analytics/AnalyticEventParamNames.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/designdata/API.h"
#include "game/designdata/GameURL.h"
#include "plugins/analytics/AnalyticsApp.h"

namespace flycar {

void FirebaseInit::Start() {
  StartRoutine("CheckInternetConnection", CheckInternetConnection());
  StartRoutine("Loading", Loading());
}

Routine FirebaseInit::CheckInternetConnection() {
  if (Application::Reachability() != NetworkReachability::NotReachable) {
    Log::Info("Internet is Connected !");
    if (noInternetPanel && noInternetPanel->ActiveSelf()) noInternetPanel->SetActive(false);
    // An offer still counting down from an earlier failed check is dropped once the network is
    // there.
    StopRoutine("OfferOffline");
    InitializeFirebase();
    co_await NextFrame();
    co_return;
  }
  Log::Info("Internet is not Connected");
  // Only the check that opens the panel reports the popup and starts the offer's countdown. The
  // repeats a second later find the panel active and skip this, so they do not start the countdown
  // over.
  if (noInternetPanel && !noInternetPanel->ActiveSelf()) {
    noInternetPanel->SetActive(true);
    AnalyticsManager::Report(AnalyticEventParamNames::NoInternetPopUp(), "shown");
    if (PlayOffline) PlayOffline->node().SetActive(false);
    StartRoutine("OfferOffline", OfferOffline());
  }
  co_await Seconds(1.0);
  StartRoutine("CheckInternetConnection", CheckInternetConnection());
}

void FirebaseInit::InitializeFirebase() {
  // Records that the start was requested, not that it succeeded; PlayOfflineClick reads it to
  // avoid a second request.
  analyticsStarted_ = true;
  Log::Debug("FirebaseInit: starting the analytics SDK");
  auto continuation = [](DependencyStatus status) {
    if (status == DependencyStatus::Available) {
      Log::Debug("FirebaseInit: analytics is initialised");
      AnalyticsManager::IsFirebaseInitied = true;
      AnalyticsApp::DefaultInstance();
    } else {
      // This branch does not set the flag, so Loading keeps repeating its dots for as long as the
      // flag is unset.
      Log::Error("Could not resolve all analytics SDK dependencies: {} ({})", static_cast<int>(status),
                 DescribeDependencyStatus(status));
    }
  };
  if (checkDependencies) checkDependencies(continuation);
  else AnalyticsApp::CheckAndFixDependenciesAsync(continuation);
}

Routine FirebaseInit::Loading() {
  if (loadingTxt) loadingTxt->SetText(Words::Text("LOADING"));
  dots_ = 0;
  while (dots_ < 3) {
    if (loadingTxt) loadingTxt->SetText(loadingTxt->GetText() + ".");
    co_await Seconds(0.5);
    ++dots_;
  }
  if (!AnalyticsManager::IsFirebaseInitied) {
    StartRoutine("Loading", Loading());
    co_return;
  }
  Log::Info("{}", kHandOverLine);
  AnalyticsManager::SdkReady();
  if (AnalyticsManager::instance && AnalyticsManager::instance->gameURL) {
    GameURL& catalogue = *AnalyticsManager::instance->gameURL;
    if (syncDesignData) syncDesignData(catalogue);
    else SyncCatalogueKeepingWindowAlive(catalogue);
  } else {
    Log::Error("FirebaseInit: no analytics manager with a catalogue; the menu starts without a sync");
  }
  co_await Seconds(0.5);
  Scenes::LoadInBackground("Splash");
}

Routine FirebaseInit::OfferOffline() {
  co_await Seconds(kOfferOfflineAfter);
  // The panel may have closed during the wait, so its state is tested again before the button
  // shows.
  if (!noInternetPanel || !noInternetPanel->ActiveSelf() || !PlayOffline) co_return;
  Log::Info("FirebaseInit: no network for {} s; offering to play offline", kOfferOfflineAfter);
  PlayOffline->node().SetActive(true);
}

void FirebaseInit::Update() {
  const bool padA = Input::GetPadButton(PadButton::A);
  const bool padPressed = padA && !padAWasDown_;
  // Updated before the early return below, so an A already held when the button appears does not
  // press it; it must be released and pressed again.
  padAWasDown_ = padA;
  if (!PlayOffline || !PlayOffline->node().ActiveInHierarchy()) return;
  if (Input::GetKeyDown(Key::Return) || padPressed) PlayOffline->Click();
}

void FirebaseInit::PlayOfflineClick() {
  // The flag is not cleared again in this component, so a second click cannot start another
  // hand-over.
  if (offline_) return;
  offline_ = true;
  StopRoutine("CheckInternetConnection");
  StopRoutine("OfferOffline");
  StopRoutine("Loading");
  if (noInternetPanel) noInternetPanel->SetActive(false);
  Log::Info("FirebaseInit: playing offline: no design-data sync; analytics events stay on disk until a later start");
  if (!analyticsStarted_) InitializeFirebase();
  StartRoutine("OfflineHandOver", OfflineHandOver());
}

Routine FirebaseInit::OfflineHandOver() {
  if (loadingTxt) loadingTxt->SetText(Words::Text("LOADING") + "...");
  const double until = Time::now + kOfflineAnalyticsWait;
  while (!AnalyticsManager::IsFirebaseInitied && Time::now < until) co_await NextFrame();
  if (!AnalyticsManager::IsFirebaseInitied)
    Log::Warning("FirebaseInit: analytics is not ready; the menu starts and its events wait in memory");
  Log::Info("{}", kHandOverLine);
  Scenes::LoadInBackground("Splash");
}

void FirebaseInit::DumpState(nlohmann::json& out) const {
  out["dots"] = dots_;
  out["offline"] = offline_;
}

void SyncCatalogueKeepingWindowAlive(GameURL& catalogue) {
  // The game waits for the sync; only the window's events are answered meanwhile.
  auto done = std::async(std::launch::async, [&catalogue] { return API::Sync(catalogue); });
  while (done.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) Window::PumpEvents();
  // The sync returns an error text, and an empty one is reported as success.
  const std::string failure = done.get();
  AnalyticsManager::DesignDataSynced(failure.empty(), failure);
}

}  // namespace flycar
