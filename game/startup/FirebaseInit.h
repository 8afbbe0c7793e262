#pragma once
#include <functional>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "plugins/analytics/EventStore.h"

namespace flycar {

class GameURL;

// The start-up scene's behaviour: waits for network reachability (showing the no-internet panel
// while there is none), starts the analytics SDK, animates the loading label and, once the SDK
// is ready, syncs the design data into the catalogue and loads the menu "Splash". After five
// seconds on the no-internet panel it offers "PLAY OFFLINE": the menu with the catalogue as it
// stands, the ads from whatever source the ad SDK already holds, and analytics events kept on
// disk until a later start can send them. The panel and its retry go on until the player chooses.
class FirebaseInit : public Component {
 public:
  FLYCAR_COMPONENT(FirebaseInit)

  Ref<Label> loadingTxt;     // the loading label, rewritten by Loading
  Ref<Node> noInternetPanel;  // shown while the network is unreachable
  Ref<Button> PlayOffline;    // on the panel with its focus frame, hidden until the panel has
                              // shown for kOfferOfflineAfter

  // Seconds on the no-internet panel before PLAY OFFLINE shows.
  static constexpr double kOfferOfflineAfter = 5.0;
  // Longest wait, after PLAY OFFLINE, for the analytics SDK's readiness before the menu loads
  // anyway (its events then wait in the analytics manager's queue).
  static constexpr double kOfflineAnalyticsWait = 2.0;

  // The SDK's asynchronous readiness check: calls the continuation (perhaps on another thread)
  // with the status. Empty means the analytics SDK's own; tests put a double here.
  using DependencyCheck = std::function<void(std::function<void(DependencyStatus)>)>;
  static inline DependencyCheck checkDependencies;
  // The design-data sync of the catalogue. Empty means API::Sync with the deployment's feed
  // host, run while the window keeps answering the desktop.
  using DesignDataSync = std::function<void(GameURL&)>;
  static inline DesignDataSync syncDesignData;

  // Starts CheckInternetConnection, then Loading.
  void Start() override;
  // One reachability check; without network it starts a fresh copy of itself a second later.
  Routine CheckInternetConnection();
  // Starts the analytics SDK's readiness check; its continuation sets IsFirebaseInitied.
  void InitializeFirebase();
  // The "LOADING..." label cycle; every 1.5 s it tests the SDK flag and, once it is set, runs
  // the sync and hands over to the menu.
  Routine Loading();
  // Shows PLAY OFFLINE once the panel has been up for kOfferOfflineAfter.
  Routine OfferOffline();
  // PLAY OFFLINE: stops the reachability checks and the label's hand-over, starts the analytics
  // SDK if the network never let it start, and goes to the menu without the design-data sync.
  void PlayOfflineClick();
  // The offline hand-over: waits briefly for the analytics SDK, then loads the menu.
  Routine OfflineHandOver();
  // Enter or the pad's A press PLAY OFFLINE while it shows (it is the panel's one control).
  void Update() override;

  // The log line of the hand-over.
  static constexpr const char* kHandOverLine = "=============loading -->======LoadScene";

  void DumpState(nlohmann::json& out) const override;

  // Back to the SDK's own check and the real sync (tests).
  static void ResetForTests() {
    checkDependencies = nullptr;
    syncDesignData = nullptr;
  }

 private:
  int dots_ = 0;  // dots appended in the current cycle, 0..3
  bool analyticsStarted_ = false;  // InitializeFirebase has run in this scene
  bool offline_ = false;           // the player chose PLAY OFFLINE
  bool padAWasDown_ = false;
};

// API::Sync of the catalogue with the deployment's feed host and spreadsheet, on a worker
// thread while this thread waits and keeps the window answering the desktop, so a slow network
// does not get the game reported as hung. Returns when the sync has ended.
void SyncCatalogueKeepingWindowAlive(GameURL& catalogue);

}  // namespace flycar
